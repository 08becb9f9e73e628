/* ASCII character classes and case, for the formats that are defined in
 * ASCII whatever the text around them holds: PPD keywords, XML markup,
 * HTTP headers, command-line words. Unlike <ctype.h> they ignore the
 * locale and take any char, bytes above 0x7F included (which are never
 * space, digit or letter here). */
#ifndef PLATFORM_ASCII_TEXT_H
#define PLATFORM_ASCII_TEXT_H

/* True for space, tab, line feed, vertical tab, form feed, carriage return. */
static inline int PXIsASCIISpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
/* True for '0' to '9'. */
static inline int PXIsASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}
/* True for 'A' to 'Z' and 'a' to 'z'. */
static inline int PXIsASCIILetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
/* c with 'A' to 'Z' made lower case; every other byte as it is. */
static inline char PXASCIILower(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

#endif
