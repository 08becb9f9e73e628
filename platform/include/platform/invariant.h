/* Invariants: conditions the code relies on and never expects to be false,
 * checked where they must hold.
 *
 * R4400_INVARIANT(condition, what) stops the process with the file, line and
 * what was expected when the condition is false, in builds made with
 * R4400_INVARIANTS defined (the sanitizer build, which runs every test);
 * elsewhere it is compiled out and the condition is not evaluated, so users
 * pay nothing for it. A condition must have no side effect. Bad input is
 * never an invariant: it gets an error status or message, never a check. */
#ifndef PLATFORM_INVARIANT_H
#define PLATFORM_INVARIANT_H

#ifdef R4400_INVARIANTS
#include <stdio.h>
#include <stdlib.h>

#define R4400_INVARIANT(condition, what)                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, what,        \
                    #condition);                                                                   \
            abort();                                                                               \
        }                                                                                          \
    } while (0)
#else
#define R4400_INVARIANT(condition, what) ((void)sizeof(!(condition)))
#endif

#endif
