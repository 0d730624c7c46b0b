#pragma once

// A formula over named values, compiled once and evaluated many times: "(P12*60)/P8",
// "x*0.0078125", "[Engine Speed (rpm)] > 3000 ? 1 : 0". Names are bound by the caller when the
// formula is compiled: each name the formula uses is handed to a resolver that answers with
// the address of the double that holds its value (read at every evaluation), or nullptr for
// a name it does not know. A name in square brackets may hold any character but "]"
// (log column headings, "[P7:psi]"); the resolver gets it without the brackets.
//
// Besides muParser's own operators and functions (+ - * / ^, comparisons, && ||, c ? a : b,
// abs, min, max, sqrt, exp, ln, log10, ...) there are "%" (the remainder), "if(c, a, b)" and
// "log" as the natural logarithm.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace mu {
class Parser;
}

class TExpression {
  public:
    using TResolver = std::function<const double*(const QString& name)>;

    struct TError {
        QString Message;   // "Unexpected end of formula at position 7"
        int Position = -1; // 0-based character in the text; -1 when it names none
    };

    TExpression();
    ~TExpression();
    TExpression(TExpression&&) noexcept;
    TExpression& operator=(TExpression&&) noexcept;
    TExpression(const TExpression&) = delete;
    TExpression& operator=(const TExpression&) = delete;

    // Compiles the text; on failure Ok() is false and Error() says why and where. The names
    // used are kept in Names() in their first order, each once.
    bool Compile(const QString& text, const TResolver& resolver);
    bool Ok() const { return FOk; }
    const TError& Error() const { return FError; }
    const QString& Text() const { return FText; }
    const QStringList& Names() const { return FNames; }

    // The value with the bound variables as they are now; nothing when it is not finite
    // (a division by zero, a square root of a negative) or the formula did not compile.
    std::optional<double> Evaluate() const;
    // The same, NaN for no value (for tight loops).
    double Value() const;

    // Only checks the text: the names it uses, or the error. Every name is accepted.
    static std::optional<TError> Check(const QString& text, QStringList* names = nullptr);

  private:
    std::unique_ptr<mu::Parser> FParser;
    QString FText;
    QStringList FNames;
    TError FError;
    bool FOk = false;
};
