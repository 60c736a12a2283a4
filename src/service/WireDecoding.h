#pragma once

#include "Expected.h"
#include "WireRecords.h"

#include <QByteArray>

namespace corvel {

// Decodes a whole answer body strictly. The failure text names the record and the member that
// broke, e.g. "ThinkingStateResponse.currentIdeas[3].state: missing".
// T is one of the answer records, QList<SearchResult>, APIErrorBody or Nothing (any JSON value).
template<class T>
Expected<T, QString> decodeDocument(const QByteArray &json);

} // namespace corvel
