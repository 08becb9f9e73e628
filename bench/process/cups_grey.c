/* What a print dialog built on libcups does to show one pane: open the PPD,
 * mark its defaults, and grey every choice of the pane's keywords (each
 * choice marked, the conflicts asked for, the choice marked before taken
 * back). Prints each keyword with its choices, "-" before a greyed one.
 *
 *     cups_grey PPD KEYWORD...
 */
#include <cups/ppd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: cups_grey PPD KEYWORD...\n");
        return 2;
    }
    ppd_file_t* ppd = ppdOpenFile(argv[1]);
    if (!ppd) {
        fprintf(stderr, "cups_grey: %s: %s\n", argv[1], ppdErrorString(ppdLastError(NULL)));
        return 2;
    }
    ppdMarkDefaults(ppd);
    /* A choice is greyed when it adds conflicts to those of the defaults. */
    const int before = ppdConflicts(ppd);
    for (int i = 2; i < argc; i++) {
        const char* keyword = argv[i];
        ppd_option_t* option = ppdFindOption(ppd, keyword);
        if (!option) continue;
        ppd_choice_t* marked = ppdFindMarkedChoice(ppd, keyword);
        char was[PPD_MAX_NAME];
        snprintf(was, sizeof was, "%s", marked ? marked->choice : "");
        printf("%s:", option->text[0] ? option->text : keyword);
        for (int c = 0; c < option->num_choices; c++) {
            ppdMarkOption(ppd, keyword, option->choices[c].choice);
            const int conflicts = ppdConflicts(ppd);
            printf(" %s%s", conflicts > before ? "-" : "", option->choices[c].text);
        }
        printf("\n");
        if (was[0]) ppdMarkOption(ppd, keyword, was);
    }
    ppdClose(ppd);
    return 0;
}
