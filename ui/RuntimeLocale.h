#pragma once
// The C runtime's collation and character classes follow the language the
// user works in (sorting of names, case of letters with diacritics).

// Sets LC_COLLATE and LC_CTYPE to the language's locale; an unknown
// language, or a locale the system lacks, leaves them as they are.
void SetRuntimeLocale(int languageId);
