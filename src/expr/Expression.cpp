#include "Expression.h"

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace {

// Where a bracketed name was replaced by an identifier muParser accepts, so that an error's
// position can be given in the user's text.
struct TSubstitution {
    int NewStart, NewLength, OldStart, OldLength;
};

struct TPrepared {
    std::string Text;
    std::map<std::string, QString> BracketNames; // identifier -> the name in brackets
    std::vector<TSubstitution> Substitutions;
    std::optional<TExpression::TError> Error;
};

TPrepared Prepare(const QString& text)
{
    TPrepared p;
    QString out;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('[')) {
            const int close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                p.Error = TExpression::TError{
                    QStringLiteral("Missing \"]\" at position %1").arg(i + 1), i};
                return p;
            }
            const QString name = text.mid(i + 1, close - i - 1).trimmed();
            if (name.isEmpty()) {
                p.Error =
                    TExpression::TError{QStringLiteral("Empty name at position %1").arg(i + 1), i};
                return p;
            }
            const std::string ident = "_qn" + std::to_string(p.BracketNames.size()) + "_";
            p.BracketNames[ident] = name;
            p.Substitutions.push_back({int(out.size()), int(ident.size()), i, close - i + 1});
            out += QString::fromStdString(ident);
            i = close + 1;
            continue;
        }
        if (c.unicode() > 127) {
            p.Error = TExpression::TError{
                QStringLiteral("Unexpected character \"%1\" at position %2").arg(c).arg(i + 1), i};
            return p;
        }
        out += c;
        ++i;
    }
    p.Text = out.toStdString();
    return p;
}

int OldPosition(const TPrepared& p, int pos)
{
    int shift = 0;
    for (const TSubstitution& s : p.Substitutions) {
        if (pos < s.NewStart) break;
        if (pos < s.NewStart + s.NewLength) return s.OldStart;
        shift = s.OldStart + s.OldLength - (s.NewStart + s.NewLength);
    }
    return pos + shift;
}

double IfThenElse(double c, double a, double b)
{
    return c != 0 ? a : b;
}

double Remainder(double a, double b)
{
    return std::fmod(a, b);
}

double NaturalLog(double v)
{
    return std::log(v);
}

// What the variable factory needs while the formula is parsed.
struct TBinding {
    const TPrepared* Prepared = nullptr;
    const TExpression::TResolver* Resolver = nullptr;
    QStringList* Names = nullptr;
    QString Unknown;            // the first name the resolver did not know
    std::deque<double> Dummies; // stand-ins for unknown names (stable addresses)
};

double* Factory(const char* name, void* data)
{
    auto* b = static_cast<TBinding*>(data);
    const auto bracket = b->Prepared->BracketNames.find(name);
    const QString n =
        bracket != b->Prepared->BracketNames.end() ? bracket->second : QString::fromUtf8(name);
    if (!b->Names->contains(n)) b->Names->append(n);
    const double* v = *b->Resolver ? (*b->Resolver)(n) : nullptr;
    if (!v) {
        if (b->Unknown.isEmpty()) b->Unknown = n;
        b->Dummies.push_back(1.0);
        return &b->Dummies.back();
    }
    return const_cast<double*>(v); // muParser only reads it
}

void DefineExtras(mu::Parser& parser)
{
    parser.DefineFun("if", IfThenElse);
    parser.DefineFun("log", NaturalLog);
    parser.DefineOprt("%", Remainder, mu::prMUL_DIV, mu::oaLEFT, true);
}

} // namespace

TExpression::TExpression() = default;
TExpression::~TExpression() = default;
TExpression::TExpression(TExpression&&) noexcept = default;
TExpression& TExpression::operator=(TExpression&&) noexcept = default;

bool TExpression::Compile(const QString& text, const TResolver& resolver)
{
    FText = text;
    FNames.clear();
    FError = {};
    FOk = false;
    FParser.reset();
    const TPrepared prepared = Prepare(text);
    if (prepared.Error) {
        FError = *prepared.Error;
        return false;
    }
    if (prepared.Text.find_first_not_of(" \t") == std::string::npos) {
        FError = {QStringLiteral("Empty formula"), -1};
        return false;
    }
    auto parser = std::make_unique<mu::Parser>();
    TBinding binding{&prepared, &resolver, &FNames, {}, {}};
    try {
        DefineExtras(*parser);
        parser->SetVarFactory(Factory, &binding);
        parser->SetExpr(prepared.Text);
        parser->Eval(); // parses now, binding every name
    } catch (const mu::Parser::exception_type& e) {
        // muParser puts the end of the text one past its last character.
        const int muPos = std::min(e.GetPos(), int(prepared.Text.size()));
        const int pos = muPos >= 0 ? std::min(OldPosition(prepared, muPos), int(text.size())) : -1;
        QString message = QString::fromStdString(e.GetMsg());
        // muParser's messages end with their own position, counted in its text.
        const int at = message.indexOf(QLatin1String(" at position "));
        if (at >= 0) message.truncate(at);
        if (message.endsWith(QLatin1Char('.'))) message.chop(1);
        if (pos >= 0) message += QStringLiteral(" at position %1").arg(pos + 1);
        FError = {message, pos};
        return false;
    }
    if (!binding.Unknown.isEmpty()) {
        int pos = int(text.indexOf(QLatin1Char('[') + binding.Unknown));
        if (pos < 0) pos = int(text.indexOf(binding.Unknown));
        FError = {QStringLiteral("Unknown name \"%1\"").arg(binding.Unknown) +
                      (pos >= 0 ? QStringLiteral(" at position %1").arg(pos + 1) : QString()),
                  pos};
        return false;
    }
    // No factory from here: its data lives on this stack.
    parser->SetVarFactory(nullptr, nullptr);
    FParser = std::move(parser);
    FOk = true;
    return true;
}

double TExpression::Value() const
{
    if (!FParser) return std::nan("");
    try {
        const double v = FParser->Eval();
        return std::isfinite(v) ? v : std::nan("");
    } catch (const mu::Parser::exception_type&) {
        return std::nan("");
    }
}

std::optional<double> TExpression::Evaluate() const
{
    const double v = Value();
    if (std::isnan(v)) return std::nullopt;
    return v;
}

std::optional<TExpression::TError> TExpression::Check(const QString& text, QStringList* names)
{
    std::deque<double> values;
    TExpression e;
    e.Compile(text, [&](const QString&) -> const double* {
        values.push_back(1.0);
        return &values.back();
    });
    if (names) *names = e.Names();
    if (!e.Ok()) return e.Error();
    return std::nullopt;
}
