#include "desktop/core/redact.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace halvorune::desktop {
namespace {

using Match = const QRegularExpressionMatch&;

struct Rule {
    QRegularExpression pattern;
    QString (*replacement)(Match, const Identity&);
};

bool has_digit(const QString& text) {
    return std::ranges::any_of(text, [](QChar c) { return c.isDigit(); });
}

// The name of a constant, such as DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2: words of capitals and digits.
bool is_constant_name(const QString& text) {
    const auto word = [](const QString& piece) {
        return !piece.isEmpty() && std::ranges::all_of(piece, [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
    };
    const QStringList words = text.split(u'_');
    return words.size() > 1 && std::ranges::all_of(words, word) && !words.front().front().isDigit();
}

// Paths and hyphenated identifiers are long too, but their pieces are short or plain.
bool looks_like_key(QString text) {
    if (is_constant_name(text)) return false;
    return std::ranges::any_of(text.replace(u'-', u'/').split(u'/'), [](const QString& piece) {
        return piece.size() >= 20 && has_digit(piece) &&
               std::ranges::any_of(piece, [](QChar c) { return c.isLetter(); });
    });
}

QString web_token(Match, const Identity&) {
    return "[token]";
}

// Dotted names are long too, but lower-case; a signature's letters are random.
QString three_part_token(Match match, const Identity&) {
    const QString signature = match.captured(1);
    const bool is_random = has_digit(signature) &&
                           std::ranges::any_of(signature, [](QChar c) { return c.isUpper(); }) &&
                           std::ranges::any_of(signature, [](QChar c) { return c.isLower(); });
    return is_random ? "[token]" : match.captured();
}

QString bearer(Match match, const Identity&) {
    return match.captured(1) + " [token]";
}

QString url_credentials(Match match, const Identity&) {
    return match.captured(1) + "[redacted]@";
}

QString named_secret(Match match, const Identity&) {
    return match.captured(1) + match.captured(2) + "[redacted]";
}

// A quoted value is taken whole, with its quotes, since it may hold spaces and separators.
QString named_secret_value(Match match, const Identity&) {
    const QString value = match.captured(3);
    const bool quoted = value.startsWith(u'"') || value.startsWith(u'\'');
    const QString quote = quoted ? value.first(1) : QString();
    return match.captured(1) + match.captured(2) + quote + "[redacted]" + quote;
}

QString authorization(Match match, const Identity&) {
    return match.captured(1) + " [token]";
}

QString email(Match match, const Identity& identity) {
    const bool own =
        !identity.user_id.isEmpty() && match.captured().compare(identity.email, Qt::CaseInsensitive) == 0;
    return own ? identity.user_id : "[email]";
}

QString encoded_email(Match match, const Identity& identity) {
    const QString address = QUrl::fromPercentEncoding(match.captured().toUtf8());
    const bool own = !identity.user_id.isEmpty() && address.compare(identity.email, Qt::CaseInsensitive) == 0;
    return own ? identity.user_id : "[email]";
}

QString hidden(Match, const Identity&) {
    return "[email]";
}

QString ipv4(Match match, const Identity&) {
    return match.captured().startsWith("127.") ? match.captured() : "[ip]";
}

// Without a digit it is more likely a C++ name, such as "face::add".
QString ipv6(Match match, const Identity&) {
    return match.captured() == u"::1" || !has_digit(match.captured()) ? match.captured() : "[ip]";
}

QString long_key(Match match, const Identity&) {
    return looks_like_key(match.captured()) ? "[key]" : match.captured();
}

// Every pattern takes time in proportion to the line. A run that might begin a match anywhere along it is
// entered only where it begins (a look-behind), or skipped whole once it fails ((*SKIP)), and quantifiers
// that need not give back are possessive: so that no run is read again from each of its characters.
std::vector<Rule> make_rules() {
    const auto exact = [](const QString& pattern) { return QRegularExpression(pattern); };
    const auto any_case = [](const QString& pattern) {
        return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    };
    // A credential after its scheme, key or "Bearer": its value, or names with ":" or "=" and then the
    // value, as in `Token token="..."` or `Bearer token: ...`. A quoted value is taken whole. The names are
    // all taken, so that a value can't end on the name of the next secret and leave that one whole; they
    // give back only to the value, which can always take the last of them.
    const QString label = R"((?:[\w.~+/-]++\s*+[:=]\s*+)*)";
    const QString quoted = R"(\\?"(?:[^"\\]++|\\.)*+"?|\\?'(?:[^'\\]++|\\.)*+'?)";
    const QString credential = label + "(?:" + quoted + R"(|[^\s"',;]++))";
    const QString local = R"([\p{L}\p{M}\p{N}._%+-])";
    const QString mailbox = "(?<!" + local + ")" + local + "++@";
    const QString domain = R"([\p{L}\p{M}\p{N}-]++(?:\.[\p{L}\p{M}\p{N}-]++)*\.[\p{L}\p{M}]{2,}+)";
    return {
        {exact(R"(\beyJ[A-Za-z0-9_-]{4,}+(*SKIP)(?:\.[A-Za-z0-9_-]*+){1,4}+)"), web_token},
        {exact(
             R"((?<![\w.-])[A-Za-z0-9_-]{10,}+\.[A-Za-z0-9_-]{10,}+\.([A-Za-z0-9_-]{16,}+)(?![\w-]|\.[\w-]))"),
         three_part_token},
        {any_case(R"(\b(Bearer)\s++)" + credential), bearer},
        {any_case(R"(\b(Authorization"?\s*+[=:]\s*+"?(?!Bearer\b)[A-Za-z][\w-]*+)\s++)" + credential),
         authorization},
        {any_case(R"((\b[a-z][a-z0-9+.-]*+(*SKIP)://)[^/\s:@]++:[^/\s@]++@)"), url_credentials},
        {any_case(R"((?<![\p{L}\p{M}\p{N}])(token|password|passwd|passcode|secret|access_key|api_key|)"
                  R"(media_key|key)(["']?\s*+[=:]\s*+)()" +
                  label + "(?:" + quoted + R"(|[^\s"',&;]++)))"),
         named_secret_value},
        // "The password is too short" tells of a password and is none.
        {any_case(R"(\b(password|passwd|passcode)(\s++(?:is|was)\s++)()" + quoted + "|" +
                  R"((?!(?:not|no|now|only|still|never|too|very|being|required|needed|missing|empty|wrong|)"
                  R"(incorrect|invalid|expired|changed|reset|set|saved|updated|accepted|refused|rejected|)"
                  R"(correct|weak|short|long|a|an|the)\b)[^\s"',;]++))"),
         named_secret_value},
        {any_case(R"(\b(code)("?\s*+[=:]\s*+"?)(\d{4,8})\b)"), named_secret},
        {exact(mailbox + domain), email},
        // The mailbox holds "%" itself, so it gives back as far as the last "%40".
        {exact("(?<!" + local + ")" + local + "+%40" + domain), encoded_email},
        {any_case(mailbox + R"(\[(?:IPv6:)?[0-9A-Fa-f:.]++\])"), hidden},
        {exact(R"((?<![\w.])(?:\d{1,3}\.){3}\d{1,3}(?![\w.]))"), ipv4},
        {exact(
             R"((?<![\w:])(?:(?:[0-9A-Fa-f]{1,4}:){7}[0-9A-Fa-f]{1,4}|)"
             R"((?:[0-9A-Fa-f]{1,4}+(?::[0-9A-Fa-f]{1,4}+)*+)?::(?:[0-9A-Fa-f]{1,4}+(?::[0-9A-Fa-f]{1,4}+)*+)?))"
             R"((?![\w:]))"),
         ipv6},
        {exact(R"([A-Za-z0-9+/=_-]{32,})"), long_key},
    };
}

QString replace_matches(const QString& text, const Rule& rule, const Identity& identity) {
    auto matches = rule.pattern.globalMatch(text);
    if (!matches.hasNext()) return text;
    QString replaced;
    qsizetype copied = 0;
    while (matches.hasNext()) {
        const auto match = matches.next();
        replaced += QStringView(text).sliced(copied, match.capturedStart() - copied);
        replaced += rule.replacement(match, identity);
        copied = match.capturedEnd();
    }
    return replaced += QStringView(text).sliced(copied);
}

// Each rule set is used by one thread at a time, so that no lock is held while the patterns match. Sets are
// lent for one redaction rather than kept by each thread: a thread_local set would be destroyed as its
// thread ends, which under MinGW runs after the thread's storage has been freed. Sets are never destroyed,
// since a detached thread may log during exit, and there are never more than threads redacting at once.
class RulePool {
public:
    using Rules = std::vector<Rule>;

    class Lease {
    public:
        Lease(RulePool& pool, std::unique_ptr<const Rules> rules) : pool_(pool), rules_(std::move(rules)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { pool_.give_back(std::move(rules_)); }

        const Rules& operator*() const { return *rules_; }

    private:
        RulePool& pool_;
        std::unique_ptr<const Rules> rules_;
    };

    static RulePool& instance() {
        static auto* const pool = new RulePool;
        return *pool;
    }

    Lease lend() {
        std::unique_lock lock(mutex_);
        if (idle_.empty()) {
            lock.unlock();
            return {*this, std::make_unique<const Rules>(make_rules())};
        }
        auto rules = std::move(idle_.back());
        idle_.pop_back();
        return {*this, std::move(rules)};
    }

private:
    void give_back(std::unique_ptr<const Rules> rules) {
        const std::scoped_lock lock(mutex_);
        idle_.push_back(std::move(rules));
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<const Rules>> idle_;
};

}  // namespace

namespace {

// What a token, key or password may be made of: a cut through such a run would leave its start in the
// clear, too short for the rule that knows it.
bool may_be_in_a_secret(QChar c) {
    return c.isLetterOrNumber() || QStringView(u"-_.~+/=%").contains(c);
}

// The start of `text` that is redacted whole: at most so many characters, and never half a character or
// half a word.
QStringView redacted_part(QStringView text) {
    if (text.size() <= most_redacted_characters) return text;
    QStringView kept = text.first(most_redacted_characters);
    while (!kept.isEmpty() && may_be_in_a_secret(kept.back())) kept.chop(1);
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    return kept;
}

}  // namespace

QString redact(QStringView text, const Identity& identity) {
    const auto rules = RulePool::instance().lend();
    const QStringView kept = redacted_part(text);
    // A pattern matches nothing in text with half a surrogate pair, which would let every secret through.
    QString result = kept.isValidUtf16() ? kept.toString() : QString::fromUtf8(kept.toUtf8());
    for (const Rule& rule : *rules) result = replace_matches(result, rule, identity);
    if (kept.size() < text.size())
        result += QString("… [%1 more characters cut]").arg(text.size() - kept.size());
    return result;
}

void Redactor::set_identity(Identity identity) {
    const std::scoped_lock lock(mutex_);
    identity_ = std::move(identity);
}

QString Redactor::redact(QStringView text) const {
    std::unique_lock lock(mutex_);
    const Identity identity = identity_;
    lock.unlock();
    return desktop::redact(text, identity);
}

}  // namespace halvorune::desktop
