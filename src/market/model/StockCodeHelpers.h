#pragma once

#include <QString>

// Stock-code rules (the phone code's NSString(StockCode) category). Only the
// Shanghai ("sh") and Shenzhen ("sz") exchanges exist here. A code is either bare
// (its digits alone) or prefixed (the lower-case exchange name, then the digits);
// requests carry the prefixed form.
//
// A prefix counts only in lower case: "SH000001" is a bare code as far as these
// rules go. A bare code that starts with "6" is Shanghai, any other is Shenzhen.
// Codes shorter than two characters get an answer too (never a crash); the empty
// code is a bare Shenzhen code.
namespace qn {

inline constexpr char kShanghaiExchangeName[] = "sh";
inline constexpr char kShenzhenExchangeName[] = "sz";

// The three market indexes, by prefixed code.
inline constexpr char kShanghaiCompositeIndexCode[] = "sh000001";   // 上证指数
inline constexpr char kShenzhenComponentIndexCode[] = "sz399001";   // 深证指数
inline constexpr char kGrowthEnterpriseIndexCode[] = "sz399006";    // 创业指数

// "sh" or "sz": the code's own prefix when it has one (`included` then true),
// else the exchange inferred from the first character (`included` false).
// `included` may be null.
QString exchangeNameIfIncluded(const QString &code, bool *included = nullptr);

// The code itself when it already carries a prefix, else the inferred exchange
// name followed by the code.
QString stockCodeByPrefixedWithExchangeName(const QString &code);

// The code without its prefix (unchanged when it has none). `exchangeName`, when
// given, receives the prefix or the inferred exchange name.
QString stockCodeByTrimmingExchangeName(const QString &code, QString *exchangeName = nullptr);

// Whether the prefixed form of the code is one of the three market indexes. The
// bare "000001" is the Shenzhen stock sz000001, not the Shanghai index.
bool isMarketIndex(const QString &code);

} // namespace qn
