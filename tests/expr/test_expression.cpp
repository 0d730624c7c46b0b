// Formulas compiled once over bound values: what definition files and users write.
#include "Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Values by name; the formula reads them where they live.
struct TValues {
    std::map<QString, double> Values;
    TExpression::TResolver Resolver()
    {
        return [this](const QString& name) -> const double* {
            const auto v = Values.find(name);
            return v == Values.end() ? nullptr : &v->second;
        };
    }
};

} // namespace

TEST(Expression, EvaluatesWhatDefinitionFilesUse)
{
    TValues v;
    v.Values = {
        {"x", 10}, {"P8", 3000}, {"P12", 2.5}, {"P7:psi", 14.7}, {"Engine Speed (rpm)", 3500}};
    const struct {
        const char* Text;
        double Expected;
    } cases[] = {
        {"x*0.0078125", 0.078125},
        {"(P12*60)/P8", 0.05},
        {"x^2 - 1", 99},
        {"x % 3", 1},
        {"if(x > 5, 1, 2)", 1},
        {"x < 5 ? 1 : 2", 2},
        {"x == 10 && P8 >= 3000", 1},
        {"abs(-x) + min(x, 2) + max(x, 20)", 32},
        {"sqrt(x*10) + exp(0) + log(1)", 11},
        {"[P7:psi] - 14", 0.7},
        {"[Engine Speed (rpm)] / 1000", 3.5},
    };
    for (const auto& c : cases) {
        TExpression e;
        ASSERT_TRUE(e.Compile(c.Text, v.Resolver()))
            << c.Text << ": " << e.Error().Message.toStdString();
        ASSERT_TRUE(e.Evaluate().has_value()) << c.Text;
        EXPECT_NEAR(*e.Evaluate(), c.Expected, 1e-9) << c.Text;
    }

    // Compiled once, it reads the values as they are at each evaluation.
    TExpression e;
    ASSERT_TRUE(e.Compile("[P7:psi] * x", v.Resolver()));
    EXPECT_EQ(e.Names(), (QStringList{"P7:psi", "x"}));
    v.Values["x"] = 2;
    EXPECT_NEAR(e.Value(), 29.4, 1e-9);
}

TEST(Expression, ValuesThatAreNotFiniteAreNoValue)
{
    TValues v;
    v.Values = {{"x", 0}};
    for (const char* text : {"1/x", "sqrt(x-1)", "log(x)", "x/x", "10^400"}) {
        TExpression e;
        ASSERT_TRUE(e.Compile(text, v.Resolver())) << text;
        EXPECT_FALSE(e.Evaluate().has_value()) << text;
        EXPECT_TRUE(std::isnan(e.Value())) << text;
    }
}

TEST(Expression, ErrorsSayWhatAndWhere)
{
    TValues v;
    v.Values = {{"x", 1}, {"P8", 1}};
    const struct {
        const char* Text;
        int Position; // 0-based, -1 for none
        const char* Says;
    } cases[] = {
        {"x*", 2, "at position 3"},
        {"(x+1", -2, ""}, // somewhere, with a message
        {"x + P9", 4, "Unknown name \"P9\" at position 5"},
        {"[P8] + [nope]", 7, "Unknown name \"nope\""},
        {"[P8 + 1", 0, "Missing \"]\" at position 1"},
        {"[] + 1", 0, "Empty name"},
        {"x \xC2\xB0", 2, "Unexpected character"},
        {"", -1, "Empty formula"},
        {"   ", -1, "Empty formula"},
        {"[P8] + ) ", 7, "at position 8"},
    };
    for (const auto& c : cases) {
        TExpression e;
        EXPECT_FALSE(e.Compile(QString::fromUtf8(c.Text), v.Resolver())) << c.Text;
        EXPECT_FALSE(e.Ok());
        EXPECT_FALSE(e.Evaluate().has_value());
        EXPECT_FALSE(e.Error().Message.isEmpty()) << c.Text;
        if (c.Position != -2) {
            EXPECT_EQ(e.Error().Position, c.Position)
                << c.Text << ": " << e.Error().Message.toStdString();
        }
        EXPECT_TRUE(e.Error().Message.contains(c.Says))
            << c.Text << ": " << e.Error().Message.toStdString();
    }
}

TEST(Expression, CheckAcceptsEveryNameAndListsThem)
{
    QStringList names;
    EXPECT_FALSE(TExpression::Check("[P7:psi]-[P24:psi] + epEngspd*2", &names).has_value());
    EXPECT_EQ(names, (QStringList{"P7:psi", "P24:psi", "epEngspd"}));
    const auto error = TExpression::Check("epEngspd +* 2");
    ASSERT_TRUE(error.has_value());
    EXPECT_GE(error->Position, 9);
}
