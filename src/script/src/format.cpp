// Format, FormatFloat, FormatDateTime and the date routines.
#include "format.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "lexer.h"
#include "valueops.h"

namespace vnscript::fmt {

namespace {

// Indexed with the month minus one, as decodeDate() counts months from 1.
const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* kLongMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                             "August", "September", "October", "November", "December"};
// Starts with Sunday because dayOfWeek() returns 1 for it; callers subtract one.
const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The width counts digits without the sign: pad(-5, 3) is "-005". A longer number is not cut, so
// pad(123, 2) stays "123".
std::string pad(long v, int w) {
    std::string s = std::to_string(v < 0 ? -v : v);
    while (int(s.size()) < w) s = "0" + s;
    return v < 0 ? "-" + s : s;
}

// Inserts thousands separators into the integer digits of a fixed number.
std::string thousands(const std::string& s) {
    // Sign and fraction are set aside and put back unchanged, so "-1234567.5" becomes
    // "-1,234,567.5".
    size_t start = (s[0] == '-') ? 1 : 0;
    size_t dot = s.find('.');
    size_t end = dot == std::string::npos ? s.size() : dot;
    std::string intPart = s.substr(start, end - start);
    std::string out;
    int n = 0;
    for (size_t i = intPart.size(); i-- > 0;) {
        out.insert(out.begin(), intPart[i]);
        // Digits are taken from the right. The test on i prevents a comma in front of the first
        // digit, as "123" would otherwise get.
        if (++n % 3 == 0 && i > 0) out.insert(out.begin(), ',');
    }
    return s.substr(0, start) + out + s.substr(end);
}

// Delphi %e: d.ddddE+ddd with prec significant digits.
std::string expForm(double v, int prec) {
    if (prec < 1) prec = 1;
    if (prec > 18) prec = 18;
    char buf[80];
    // One significant digit stands before the point, hence prec - 1 decimals. The clamp above
    // keeps this from going negative.
    std::snprintf(buf, sizeof buf, "%.*E", prec - 1, v);
    std::string s = buf;
    size_t e = s.find('E');
    // The C library writes at least two exponent digits, so the exponent is read back and written
    // with three: 1500 with prec 2 goes from "1.5E+03" to "1.5E+003".
    int ex = std::atoi(s.c_str() + e + 1);
    std::string mant = s.substr(0, e);
    return mant + "E" + (ex < 0 ? "-" : "+") + pad(std::labs(ex), 3);
}

}  // namespace

// Fixed notation with p decimals, rounding half away from zero on the
// decimal expansion (as the original's text conversion does; printf rounds
// exact binary halves to even).
std::string fixedDecimal(double v, int p) {
    if (p < 0) p = 0;
    if (p > 18) p = 18;
    if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
    // Negative zero compares equal to 0 and so gets no sign.
    bool neg = std::signbit(v) && v != 0;
    char buf[512];
    // Twenty decimals more than wanted are printed, so the rounding below sees the expansion
    // rather than a value already rounded at p. The largest double has 309 integer digits, which
    // with the point and at most 38 decimals fits the buffer.
    std::snprintf(buf, sizeof buf, "%.*f", std::min(p + 20, 40), std::fabs(v));
    std::string s = buf;
    size_t dot = s.find('.');
    std::string digits = s.substr(0, dot) + s.substr(dot + 1);
    size_t intLen = dot;
    size_t keep = intLen + size_t(p);
    // The first dropped digit alone decides. For 0.125 with p = 2 the digits are "0125..." and
    // keep is 3, so the 5 turns "012" into "013" and the result is "0.13".
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        // The carry runs left through the nines. For 9.5 with p = 0 the "9" becomes "0", i falls
        // below zero, and a new leading 1 gives "10"; intLen grows along so the point stays in
        // place.
        int i = int(keep) - 1;
        while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
        if (i < 0) { digits.insert(digits.begin(), '1'); ++intLen; }
        else ++digits[size_t(i)];
    }
    std::string out = digits.substr(0, intLen);
    if (p > 0) out += "." + digits.substr(intLen);
    // The sign is decided after rounding: -0.001 with two decimals gives "0.00", not "-0.00".
    bool allZero = out.find_first_not_of("0.") == std::string::npos;
    return (neg && !allZero ? "-" : "") + out;
}

std::string format(const std::string& f, const std::vector<Value>& args) {
    std::string out;
    // One cursor serves values, '*' widths and precisions, and explicit indexes. Running past the
    // end throws; surplus arguments are ignored.
    size_t argi = 0;
    auto nextArg = [&]() -> const Value& {
        if (argi >= args.size()) throw ScriptError("Format '" + f + "' invalid or incompatible with argument");
        return args[argi++];
    };
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        if (c != '%') { out += c; ++i; continue; }
        ++i;
        if (i < f.size() && f[i] == '%') { out += '%'; ++i; continue; }
        // %[index:][-][width][.prec]type
        auto readNum = [&](int& v) -> bool {
            // A '*' consumes an argument at once, so the order of the calls to readNum is the
            // order in which arguments are used up: "%*d" takes the width first, then the value.
            if (i < f.size() && f[i] == '*') { v = nextArg().toInt(); ++i; return true; }
            size_t b = i;
            v = 0;
            // Capping at 100000 on every digit keeps a long digit string from overflowing the int.
            while (i < f.size() && std::isdigit((unsigned char)f[i])) { v = v * 10 + (f[i] - '0'); if (v > 100000) v = 100000; ++i; }
            return i > b;
        };
        bool left = false;
        int width = -1, prec = -1;
        // An argument index is digits followed by ':'; a '*' here is a width
        // and must not take its argument yet.
        size_t save = i;
        size_t num = 0;
        while (i < f.size() && std::isdigit((unsigned char)f[i]) && num < 100000) num = num * 10 + size_t(f[i++] - '0');
        // Indexes start at 0 and move the shared cursor, so after "%1:s" the next plain specifier
        // uses argument 2. Without the colon the digits are given back and read again as a width.
        if (i > save && i < f.size() && f[i] == ':') { argi = num; ++i; }
        else i = save;
        if (i < f.size() && f[i] == '-') { left = true; ++i; }
        if (int w; readNum(w)) {
            // A negative width from the argument list pads on the right.
            if (w < 0) { left = true; w = w == INT_MIN ? INT_MAX : -w; }
            width = std::min(w, 100000);
        }
        // The result of readNum is not needed: a bare point, as in "%.f", means precision 0. A
        // negative precision from the argument list counts as not given.
        if (i < f.size() && f[i] == '.') { ++i; int p = 0; readNum(p); prec = p < 0 ? -1 : std::min(p, 100000); }
        if (i >= f.size()) throw ScriptError("Format '" + f + "' invalid or incompatible with argument");
        char t = char(std::tolower((unsigned char)f[i++]));
        const Value& a = nextArg();
        // Throws, so the code after a failed type check in the cases below is not reached.
        auto bad = [&]() { throw ScriptError("Format '" + f + "' invalid or incompatible with argument"); };
        std::string s;
        switch (t) {
        case 'd':
        case 'u': {
            if (!(a.type() == Type::Integer || a.type() == Type::Int64 || a.type() == Type::Boolean)) bad();
            int64_t v = a.toInt64();
            // A negative value is reduced to its low 32 bits, so -1 prints as 4294967295.
            if (t == 'u' && v < 0) v = int64_t(uint32_t(v));
            s = std::to_string(v < 0 ? -v : v);
            // Precision is a minimum number of digits. The sign is added afterwards and not
            // counted: "%.3d" with -5 gives "-005".
            if (prec > 0) while (int(s.size()) < prec) s = "0" + s;
            if (v < 0) s = "-" + s;
            break;
        }
        case 'x': {
            if (!(a.type() == Type::Integer || a.type() == Type::Int64)) bad();
            int64_t v = a.toInt64();
            char buf[32];
            // The argument's type sets the width of the two's complement form: -1 prints as eight
            // F digits for an Integer and sixteen for an Int64.
            std::snprintf(buf, sizeof buf, "%llX", (unsigned long long)(a.type() == Type::Integer ? uint32_t(v) : uint64_t(v)));
            s = buf;
            if (prec > 0) while (int(s.size()) < prec) s = "0" + s;
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            if (!(a.isNumeric() || a.type() == Type::Boolean)) bad();
            // Integers count as numeric but are refused here, so "%f" with the Integer 5 raises an
            // error and is not converted. A Boolean passes.
            if (a.type() == Type::Integer || a.type() == Type::Int64) bad();
            double v = a.toDouble();
            if (t == 'e') s = expForm(v, prec < 0 ? 15 : prec);
            else if (t == 'g') {
                if (prec < 0 || prec > 15) prec = 15;
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.*G", prec == 0 ? 1 : prec, v);
                s = buf;
                size_t e = s.find('E');
                if (e != std::string::npos) {
                    int ex = std::atoi(s.c_str() + e + 1);
                    // The exponent is rebuilt with an explicit sign and at least two digits.
                    s = s.substr(0, e) + "E" + (ex < 0 ? "-" : "+") + pad(std::labs(ex), 2);
                }
            } else {
                int p = prec < 0 ? 2 : std::min(prec, 18);
                s = fixedDecimal(v, p);
                if (t == 'n' || t == 'm') s = thousands(s);
                // The sign is lifted over the currency mark: -1234.5 becomes "-1,234.50" and then
                // "-$1,234.50".
                if (t == 'm') s = s[0] == '-' ? "-$" + s.substr(1) : "$" + s;
            }
            break;
        }
        case 's': {
            if (a.isArray() || a.isObject()) bad();
            s = a.toString();
            // For text the precision is a maximum and counts bytes: "%.3s" with "hello" gives
            // "hel".
            if (prec >= 0 && size_t(prec) < s.size()) s.resize(size_t(prec));
            break;
        }
        case 'p': {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%08X", unsigned(a.toInt64()));
            s = buf;
            break;
        }
        default:
            bad();
        }
        // The width only ever widens; longer text is kept whole. The size check comes before the
        // padding is allocated.
        if (width > 0 && int(s.size()) < width) {
            checkStringSize(size_t(width));
            std::string padding(size_t(width) - s.size(), ' ');
            s = left ? s + padding : padding + s;
        }
        out += s;
        // Single fields are capped, but a pattern may chain many of them, so the total is checked
        // after each specifier and limited to 64 MiB.
        if (out.size() > (64u << 20)) throw ScriptError("Out of memory");
    }
    return out;
}

// FormatFloat: sections "pos;neg;zero", digit placeholders 0 and #, point,
// comma (thousands), E+/E- exponents, quoted literals.
std::string formatFloat(const std::string& pattern, double value) {
    // Handled before the pattern is read, since the digit logic below needs a finite value.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : pattern) {
        // A semicolon inside quotes does not split. The quotes stay in the section because the two
        // later passes need them to tell literals from placeholders.
        if (quote) { if (c == quote) quote = 0; sections.back() += c; continue; }
        if (c == '"' || c == '\'') { quote = c; sections.back() += c; continue; }
        if (c == ';') { sections.emplace_back(); continue; }
        sections.back() += c;
    }
    std::string sec = sections[0];
    bool negSection = false;
    // A section of its own replaces the automatic minus: "0.0;(0.0)" with -2.5 gives "(2.5)". If
    // the second section is empty, the first is used and the sign is kept.
    if (value < 0 && sections.size() > 1 && !sections[1].empty()) { sec = sections[1]; negSection = true; }
    if (value == 0 && sections.size() > 2 && !sections[2].empty()) sec = sections[2];
    if (pattern.empty()) return floatToStr(value);
    // Analyse the placeholders.
    int intZeros = 0, intDigits = 0, fracZeros = 0, fracHashes = 0;
    bool point = false, comma = false, expo = false, expPlus = false;
    int expZeros = 0;
    quote = 0;
    for (size_t i = 0; i < sec.size(); ++i) {
        char c = sec[i];
        if (quote) { if (c == quote) quote = 0; continue; }
        if (c == '"' || c == '\'') { quote = c; continue; }
        if (expo) { if (c == '0') ++expZeros; continue; }
        if (c == '0' || c == '#') {
            // A 0 makes the placeholders between it and the point mandatory. After the point "0#0"
            // ends with three required decimals; before the point "#0#" counts two required digits
            // out of three.
            if (point) { if (c == '0') fracZeros = fracZeros + fracHashes + 1, fracHashes = 0; else ++fracHashes; }
            else { ++intDigits; if (c == '0' || intZeros > 0) ++intZeros; }
        } else if (c == '.') point = true;
        else if (c == ',') comma = true;
        else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            expo = true;
            expPlus = sec[i + 1] == '+';
            ++i;
        }
    }
    // From here on only the magnitude is formatted; the sign is added at the very end.
    double v = std::fabs(value);
    int fracDigits = fracZeros + fracHashes;
    std::string intStr, fracStr, expStr;
    if (expo) {
        int ex = 0;
        if (v != 0) {
            int lead = std::max(intDigits, 1);
            // The exponent is chosen so that the mantissa fills the integer placeholders. For
            // 12345 with "00.0E+00", lead is 2 and ex is 4 - 1 = 3, which leaves 12.345 and prints
            // "12.3E+03".
            ex = int(std::floor(std::log10(v))) - (lead - 1);
            v /= std::pow(10.0, ex);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", fracDigits, v);
            // Rounding may add an integer digit. 9.96 with "0.0E+0" would print as 10.0, so the
            // mantissa is divided again and the exponent raised, giving "1.0E+1".
            if (std::string(buf).find('.') != std::string::npos ? std::atof(buf) >= std::pow(10.0, lead) : false) {
                v /= 10;
                ++ex;
            }
        }
        std::string es = std::to_string(std::abs(ex));
        while (int(es.size()) < expZeros) es = "0" + es;
        // A negative exponent always shows its sign; a plus appears only when the pattern says
        // "E+".
        expStr = std::string("E") + (ex < 0 ? "-" : (expPlus ? "+" : "")) + es;
    }
    std::string num = fixedDecimal(v, std::min(fracDigits, 18));
    size_t dot = num.find('.');
    intStr = dot == std::string::npos ? num : num.substr(0, dot);
    // Decimals that come from '#' are optional, so trailing zeros are removed next, down to
    // fracZeros: 2.5 with "0.0#" goes from "50" to "5".
    fracStr = dot == std::string::npos ? "" : num.substr(dot + 1);
    while (!fracStr.empty() && int(fracStr.size()) > fracZeros && fracStr.back() == '0') fracStr.pop_back();
    // Without a required integer digit a lone zero vanishes: 0.5 with "#.00" prints ".50".
    if (intStr == "0" && intZeros == 0) intStr = "";
    while (int(intStr.size()) < intZeros) intStr = "0" + intStr;
    // Grouping follows the zero padding so that padded zeros are grouped too: 12 with "0,000"
    // gives "0,012".
    if (comma && !intStr.empty()) intStr = thousands(intStr);
    // Tests the rounded text, not the input, so -0.001 with "0.00" prints without a minus.
    bool isNegative = value < 0 && !negSection && (std::stod(num) != 0);
    // Build the output: literal text kept in place, digits where the first
    // placeholder of each part stands.
    std::string out;
    bool intDone = false, fracDone = false;
    quote = 0;
    bool inExp = false;
    for (size_t i = 0; i < sec.size(); ++i) {
        char c = sec[i];
        if (quote) { if (c == quote) quote = 0; else out += c; continue; }
        if (c == '"' || c == '\'') { quote = c; continue; }
        // The exponent's zeros are already part of expStr and are swallowed here; other characters
        // are still copied.
        if (inExp) { if (c != '0') out += c; continue; }
        if (c == '0' || c == '#' || c == ',') {
            if (!point || !intDone) {
                // The whole integer part goes out at the first placeholder, however many digits it
                // has. Later placeholders only reserve a minimum and print nothing.
                if (!intDone) { out += intStr; intDone = true; }
            }
            continue;
        }
        if (c == '.') {
            if (!intDone) { out += intStr; intDone = true; }
            // With no decimals left the point is dropped as well: 3 with "0.##" gives "3".
            if (!fracDone) { if (!fracStr.empty()) out += "." + fracStr; fracDone = true; }
            // skip the fraction placeholders
            while (i + 1 < sec.size() && (sec[i + 1] == '0' || sec[i + 1] == '#')) ++i;
            continue;
        }
        if (expo && (c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            if (!intDone) { out += intStr; intDone = true; }
            out += expStr;
            ++i;
            inExp = true;
            continue;
        }
        out += c;
    }
    // A section without any placeholder still shows the number, placed in front of its literal
    // text.
    if (!intDone) out = intStr + out;
    if (isNegative) out = "-" + out;
    return out;
}

// ------------------------------------------------------------------ dates

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return d[m - 1] + (m == 2 && isLeapYear(y) ? 1 : 0);
}

bool encodeDate(int y, int m, int d, double& out) {
    // The month is tested before daysInMonth() is called with it. On failure out is left
    // untouched, as in encodeTime().
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
    // days from 0001-01-01
    long days = 0;
    long yy = y - 1;
    // Counts the days of all full years before y, with the Gregorian leap days added and taken
    // away.
    days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
    for (int i = 1; i < m; ++i) days += daysInMonth(y, i);
    days += d - 1;
    // Shifts the origin so that 1899-12-30 is day 0; 1900-01-01 becomes 693595 - 693593 = 2.
    out = double(days - 693593);  // 1899-12-30
    return true;
}

bool encodeTime(int h, int n, int s, int ms, double& out) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    // The time is a fraction of a day: 18:00 is 64800000 / 86400000 = 0.75.
    out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
    return true;
}

// Dates outside 0001-01-01 .. 9999-12-31 (and NaN) cannot be decoded.
static void checkDate(double dt) {
    // Written as a negated range because every comparison with NaN is false, which makes NaN fail
    // too. The upper bound is the day after 9999-12-31.
    if (!(dt >= -693593.0 && dt < 2958466.0)) throw ScriptError("Invalid date");
}

void decodeDate(double dt, int& y, int& m, int& d) {
    checkDate(dt);
    // The whole days count toward zero: -1.25 is the day before 1899-12-30
    // (at 06:00, the time being the fraction's magnitude).
    long days = long(std::trunc(dt + (dt < 0 ? -1e-9 : 1e-9))) + 693593;  // days since 0001-01-01
    if (days < 0) { y = m = d = 0; return; }
    // Peels off cycles of 400, 100, 4 and 1 years, which hold 146097, 36524, 1461 and 365 days.
    // The order from large to small matters, as each step works on the remainder of the one
    // before.
    long n400 = days / 146097;
    days %= 146097;
    long n100 = days / 36524;
    // The last day of a 400-year cycle, remainder 146096, divides to 4 although only centuries 0
    // to 3 exist. Without the clamp, 2000-12-31 would fall into the next year. The check on n1
    // does the same for day 366 of a leap year.
    if (n100 == 4) n100 = 3;
    days -= n100 * 36524;
    long n4 = days / 1461;
    days %= 1461;
    long n1 = days / 365;
    if (n1 == 4) n1 = 3;
    days -= n1 * 365;
    y = int(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    m = 1;
    // The remainder is smaller than the length of the year, so the loop stops at December at the
    // latest.
    while (days >= daysInMonth(y, m)) { days -= daysInMonth(y, m); ++m; }
    d = int(days + 1);
}

void decodeTime(double dt, int& h, int& n, int& s, int& ms) {
    checkDate(dt);
    // Uses the magnitude of the fraction, so -1.25 gives 0.25 and thus 06:00, matching
    // decodeDate().
    double frac = std::fabs(dt - std::trunc(dt));
    long total = long(std::llround(frac * 86400000.0));
    // Rounding to milliseconds can reach a full day. The time is held at 23:59:59.999 because the
    // date, decoded separately, would not move along.
    if (total >= 86400000) total = 86399999;
    h = int(total / 3600000);
    n = int(total / 60000 % 60);
    s = int(total / 1000 % 60);
    ms = int(total % 1000);
}

int dayOfWeek(double dt) {
    checkDate(dt);
    // The sum below keeps the remainder non-negative for dates before day 0. Day 0 gives 13 % 7 =
    // 6 and so 7; day 1 gives 14 % 7 = 0 and so 1, a Sunday.
    long days = long(std::trunc(dt));
    // 1899-12-30 was a Saturday (7).
    long r = ((days % 7) + 7 + 6) % 7;
    return int(r + 1);
}

double now() {
    // Date, time and milliseconds all come from this one reading, so they cannot straddle a tick
    // of the clock. The result is local time.
    auto tp = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    double d = 0, tt = 0;
    encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, d);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000);
    encodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, ms, tt);
    return d + tt;
}

std::string formatDateTime(const std::string& f, double dt) {
    int y, m, d, h, n, s, ms;
    // Decoding comes first, so a date out of range throws whatever the pattern holds.
    decodeDate(dt, y, m, d);
    decodeTime(dt, h, n, s, ms);
    std::string out;
    // Tells whether an 'm' means minutes or month: in "hh:mm" it follows an hour and is minutes,
    // in "yyyy-mm" it is the month.
    bool lastWasHour = false;
    // am/pm present anywhere: 12-hour clock
    std::string uf = toUpper(f);
    // The marker usually follows the hour it affects, so the whole pattern is searched beforehand.
    // At 13:05 "h:nn am/pm" gives "1:05 pm".
    bool twelve = uf.find("AM/PM") != std::string::npos || uf.find("A/P") != std::string::npos || uf.find("AMPM") != std::string::npos;
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        char u = char(std::toupper((unsigned char)c));
        size_t run = 1;
        while (i + run < f.size() && std::toupper((unsigned char)f[i + run]) == u) ++run;
        if (c == '"' || c == '\'') {
            // Quoted text is copied as it stands. Without a closing quote the rest of the pattern
            // is literal, and i ends up past the end, which stops the loop.
            size_t j = f.find(c, i + 1);
            if (j == std::string::npos) j = f.size();
            out += f.substr(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        switch (u) {
        case 'Y':
            out += run <= 2 ? pad(y % 100, 2) : pad(y, 4);
            i += run;
            break;
        case 'M':
            // Only one or two letters can mean minutes; from three on it is a month name even
            // right after an hour.
            if (lastWasHour && run <= 2) { out += run == 1 ? std::to_string(n) : pad(n, 2); }
            else if (run == 1) out += std::to_string(m);
            else if (run == 2) out += pad(m, 2);
            else if (run == 3) out += kShortMonths[m - 1];
            else out += kLongMonths[m - 1];
            lastWasHour = false;
            i += run;
            break;
        case 'D': {
            // Makes the day zero-based for the name tables. Runs of five and more letters call
            // this function again with a fixed pattern.
            int w = dayOfWeek(dt) - 1;
            if (run == 1) out += std::to_string(d);
            else if (run == 2) out += pad(d, 2);
            else if (run == 3) out += kShortDays[w];
            else if (run == 4) out += kLongDays[w];
            else if (run == 5) out += formatDateTime("yyyy-mm-dd", dt);
            else out += formatDateTime("dddd, mmmm d, yyyy", dt);
            i += run;
            break;
        }
        case 'H': {
            // On the 12-hour clock both 0 and 12 are shown as 12.
            int hh = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
            out += run == 1 ? std::to_string(hh) : pad(hh, 2);
            lastWasHour = true;
            i += run;
            // Leaves the switch and skips the reset at the end of the loop, which would clear the
            // flag just set.
            continue;
        }
        case 'N':
            out += run == 1 ? std::to_string(n) : pad(n, 2);
            i += run;
            break;
        case 'S':
            out += run == 1 ? std::to_string(s) : pad(s, 2);
            i += run;
            break;
        case 'Z':
            out += run >= 3 ? pad(ms, 3) : std::to_string(ms);
            i += run;
            break;
        case 'T':
            out += run == 1 ? formatDateTime("hh:nn", dt) : formatDateTime("hh:nn:ss", dt);
            i += run;
            break;
        case 'C':
            out += dateTimeToStr(dt);
            // Advances by one letter and not by the run, so each 'c' prints the full date and
            // time.
            i += 1;
            break;
        case 'A':
            // The case of the first letter in the pattern selects the case of the output. The AMPM
            // form is always upper case.
            if (toUpper(f.substr(i, 5)) == "AM/PM") { out += h < 12 ? (c == 'a' ? "am" : "AM") : (c == 'a' ? "pm" : "PM"); i += 5; break; }
            if (toUpper(f.substr(i, 3)) == "A/P") { out += h < 12 ? (c == 'a' ? "a" : "A") : (c == 'a' ? "p" : "P"); i += 3; break; }
            if (toUpper(f.substr(i, 4)) == "AMPM") { out += h < 12 ? "AM" : "PM"; i += 4; break; }
            out += c;
            ++i;
            break;
        // The date separator is fixed, so "yyyy/mm/dd" prints with dashes.
        case '/': out += '-'; ++i; break;
        default:
            out += c;
            ++i;
            if (c == ' ' || c == ':') { /* keep the hour context across separators */ continue; }
        }
        if (u != 'H' && u != ' ' && u != ':') lastWasHour = false;
    }
    return out;
}

std::string dateToStr(double dt) { return formatDateTime("yyyy-mm-dd", dt); }
std::string timeToStr(double dt) { return formatDateTime("hh:nn:ss", dt); }
std::string dateTimeToStr(double dt) {
    // A value with no fraction, midnight included, is shown as a date alone.
    if (dt - std::trunc(dt) == 0) return dateToStr(dt);
    return formatDateTime("yyyy-mm-dd hh:nn:ss", dt);
}

namespace {
bool readInt(const std::string& s, size_t& i, int& v) {
    size_t b = i;
    v = 0;
    while (i < s.size() && std::isdigit((unsigned char)s[i]) && i - b < 5) v = v * 10 + (s[i++] - '0');
    return i > b;
}
void skipBlanks(const std::string& s, size_t& i) { while (i < s.size() && s[i] == ' ') ++i; }
}  // namespace

bool strToDate(const std::string& s, double& out) {
    size_t i = 0;
    int a, b, c;
    skipBlanks(s, i);
    if (!readInt(s, i, a)) return false;
    if (i >= s.size() || (s[i] != '-' && s[i] != '/' && s[i] != '.')) return false;
    char sep = s[i++];
    // The second separator must equal the first, so "1.2/2024" is rejected.
    if (!readInt(s, i, b) || i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!readInt(s, i, c)) return false;
    skipBlanks(s, i);
    if (i != s.size()) return false;
    // yyyy-mm-dd (the fixed format); d.m.yyyy / m/d/yyyy also accepted
    if (a > 31) return encodeDate(a, b, c, out);
    // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
    if (c < 100) c += c < 50 ? 2000 : 1900;
    // The separator settles the order: "3/5/2024" is 5 March, while "3.5.2024" and "3-5-2024" are
    // 3 May.
    if (sep == '/') return encodeDate(c, a, b, out);
    return encodeDate(c, b, a, out);
}

bool strToTime(const std::string& s, double& out) {
    size_t i = 0;
    int h = 0, n = 0, sec = 0;
    skipBlanks(s, i);
    // Hours and minutes are required, seconds are optional and default to 0.
    if (!readInt(s, i, h) || i >= s.size() || s[i] != ':') return false;
    ++i;
    if (!readInt(s, i, n)) return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!readInt(s, i, sec)) return false;
    }
    skipBlanks(s, i);
    std::string rest = toUpper(s.substr(i));
    // 12 PM stays 12 and 12 AM becomes 0. An hour above 12 with PM is kept as it is.
    if (rest == "PM" && h < 12) h += 12;
    else if (rest == "AM" && h == 12) h = 0;
    else if (!rest.empty() && rest != "AM" && rest != "PM") return false;
    return encodeTime(h, n, sec, 0, out);
}

bool strToDateTime(const std::string& s, double& out) {
    // Leading blanks are skipped before the search; otherwise the first of them would be taken for
    // the gap between date and time.
    size_t sp = s.find(' ', s.find_first_not_of(' ') == std::string::npos ? 0 : s.find_first_not_of(' '));
    double d = 0, t = 0;
    // With a single word the date reading is tried first. A time alone yields just the fraction,
    // which lies on day 0.
    if (sp == std::string::npos) {
        if (strToDate(s, d)) { out = d; return true; }
        if (strToTime(s, t)) { out = t; return true; }
        return false;
    }
    if (!strToDate(s.substr(0, sp), d) || !strToTime(s.substr(sp + 1), t)) return false;
    out = d + t;
    return true;
}

std::string formatMaskText(const std::string& mask, const std::string& value) {
    // Mask: edit mask characters 0 9 # L l A a C c, literal '\x'; the part
    // after ';' is ignored here except the blank character.
    std::string m = mask;
    char blank = ' ';
    size_t semi = m.find(';');
    if (semi != std::string::npos) {
        size_t semi2 = m.find(';', semi + 1);
        // The blank is the first character of the third part: '_' in "00/00;1;_".
        if (semi2 != std::string::npos && semi2 + 1 < m.size()) blank = m[semi2 + 1];
        m = m.substr(0, semi);
    }
    std::string out;
    size_t vi = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        char c = m[i];
        if (c == '\\' && i + 1 < m.size()) { out += m[++i]; continue; }
        if (std::string_view("09#LlAaCc").find(c) != std::string_view::npos) {
            // The kind of character is not checked; each mask letter takes the next one from the
            // value, or the blank once it runs out. The mask "00/00;1;_" with "123" gives "12/3_".
            // The characters '>', '<' and '!' print nothing and take nothing.
            out += vi < value.size() ? value[vi++] : blank;
        } else if (c == '>' || c == '<' || c == '!') {
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vnscript::fmt
