#pragma once

#include "ledger/ledger_database.h"

#include <QList>

namespace cuemora {

// Every step of the room's database, oldest first. A part of the program that needs tables of its
// own (price rules, pauses, operators, shifts) appends its steps at the end, named after its subject
// ("tariffs.1", "operators.1"); a step that has shipped is never changed, a later step alters it.
// Portable SQL only: TEXT, BIGINT for fen, INTEGER for flags and numbers, DOUBLE PRECISION for
// rates, "{id}" for a row number, timestamps as "yyyy-MM-ddTHH:mm:ss" local text (readable by eye
// and ordered as text).
const QList<SchemaStep>& ledgerSchema();

} // namespace cuemora
