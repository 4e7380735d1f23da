#include "common/typed_text.h"

namespace cuemora {

QString quotedInMessage(const QString& text, qsizetype most) {
    QString quoted = text;
    if (quoted.size() > most) {
        qsizetype cut = most;
        // Never half of a character outside the basic plane.
        if (quoted.at(cut - 1).isHighSurrogate())
            --cut;
        quoted = quoted.left(cut) + QStringLiteral("…");
    }
    for (QChar& c : quoted) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return quoted;
}

} // namespace cuemora
