// A small current database for the targets whose input refers to one (lookup keys and
// calculator fields): base_name in the scratch directory, a header of three fields and a
// record in the record buffer; CLIENTS, another database beside it, for lookups.
#pragma once

// Sets up the current database CUR; with_clients also writes the CLIENTS files.
void fuzz_current_database(bool with_clients);
