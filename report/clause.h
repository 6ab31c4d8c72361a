// Attribute clauses of a header's name line, as the structure report prints them.
//
// From column 13 on a name line may carry a mask between colons (:99/99/99:), a constant
// between double quotes ("Private") and a calculation from "(" to the last ")" of the line,
// optionally followed by "." and one more character ((PRICE*1.16).2). Any of them may be
// followed by "*A" or "*M", which belongs to it. Positions are 0-based indexes into the text.
#pragma once

// The index behind the item that starts at pos: behind the whole clause for an opening
// character whose closing one is present, else one character further.
int clause_end(const char* text, int pos);

// Puts the first clause of kind (':', '"' or '(') into out (size bytes), skipping whole
// clauses of the other kinds on the way. An item of the kind shorter than 3 characters ("::")
// ends the search with an empty text; so does a text without one.
void extract_clause(const char* text, char kind, char* out, int size);
