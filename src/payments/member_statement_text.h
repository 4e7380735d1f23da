#pragma once

#include <QString>

namespace cuemora {

// The ledger's kinds as the statement names them: 充值, 消费, 退款.
QString ledgerKindText(const QString& kind);

// What a person reads for a row of a member's statement: "充值", "消费 第3台", "消费 商品", "退款".
// The database's keys of a session ("table:3:2013-05-20T14:30:05") never show.
QString ledgerEntryText(const QString& kind, const QString& reference);

// The bill a row refers to, as a person reads it: "第3台 2013-05-20 14:30开台" for a table's,
// "商品 2013-05-20 18:02" for a sale's; a reference the operator typed as it is; empty for the
// program's own keys of a top-up.
QString ledgerReferenceText(const QString& reference);

} // namespace cuemora
