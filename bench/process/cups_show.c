/* The least a dialog built on libcups does to show a PPD: open it, mark its
 * defaults, check the conflicts, and print every option with its choices,
 * "*" before the marked one.
 *
 *     cups_show PPD
 */
#include <cups/ppd.h>

#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cups_show PPD\n");
        return 2;
    }
    ppd_file_t* ppd = ppdOpenFile(argv[1]);
    if (!ppd) {
        fprintf(stderr, "cups_show: %s: %s\n", argv[1], ppdErrorString(ppdLastError(NULL)));
        return 2;
    }
    ppdMarkDefaults(ppd);
    printf("%d conflicts\n", ppdConflicts(ppd));
    for (int g = 0; g < ppd->num_groups; g++) {
        const ppd_group_t* group = ppd->groups + g;
        for (int o = 0; o < group->num_options; o++) {
            const ppd_option_t* option = group->options + o;
            printf("%s:", option->text[0] ? option->text : option->keyword);
            for (int c = 0; c < option->num_choices; c++)
                printf(" %s%s", option->choices[c].marked ? "*" : "", option->choices[c].text);
            printf("\n");
        }
    }
    ppdClose(ppd);
    return 0;
}
