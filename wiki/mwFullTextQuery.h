// The full-text query of a title search as the database engine reads it. The engine reads
// MATCH expressions in its enhanced syntax: upper-case AND, OR, NOT and NEAR are operators
// (NOT binary: "a NOT b"), parentheses group, quotation marks make phrases, and adjacent
// terms are joined by an implicit AND that binds tighter than OR. A minus sign before a
// word is no operator there (the tokenizer drops it), while the help promises that it
// excludes titles with the word. mwFullTextQuery writes such terms in the engine's NOT form.
#pragma once

#include <string>

// Text as an enhanced-syntax query in which every term with a leading minus ("-word",
// "-\"a phrase\"", "-(a OR b)") excludes what it names from the terms it stands among:
// within one run of terms joined by AND (implicit or written, up to an OR, a parenthesis
// or the end), the excluded terms move behind the others as "NOT term", and an AND or
// NEAR written right before one is dropped ("york -new" gives "york NOT new", "-new york"
// gives "york NOT new", "(paris OR london) -hotel" gives "(paris OR london) NOT hotel").
// A minus inside a word or a phrase ("well-known", "\"a -b\""), a minus alone and a minus
// before an operator stay as they are; after NOT a minus is dropped ("a NOT -b" gives
// "a NOT b"). A text without such a term
// comes back unchanged; a run of excluded terms only ("-star") gives a query the engine
// rejects, as it finds no titles without a word. Linear in the length of Text.
std::string mwFullTextQuery(const std::string& text);
