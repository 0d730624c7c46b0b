// The user's derived parameters as the settings store keeps them.
#include "UserDerived.h"

#include "Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(UserDerived, KeptInTheSettingsAndBadStoredEntriesSkipped)
{
    QTemporaryDir dir;
    TSettingsStore store;
    store.Open(dir.filePath("settings.ini"));
    const std::vector<TUserDerived> params = {{"Rev Load", "g/rev", 3, "(P12*60)/epEngspd"},
                                              {"Krpm", "", 0, "epEngspd/1000"}};
    SaveUserDerived(store, params);
    EXPECT_EQ(LoadUserDerived(store), params);

    const QString root = "SOFTWARE/Morvane/Quillon/DerivedParameters/";
    store.WriteString(root + "3", "Name", "No Formula");
    store.WriteString(root + "4", "Name", "krpm"); // a second of that name
    store.WriteString(root + "4", "Expression", "1");
    store.WriteString(root + "5", "Name", "A, B");
    store.WriteString(root + "5", "Expression", "1");
    store.WriteString(root + "6", "Name", "Wide");
    store.WriteString(root + "6", "Expression", "1");
    store.WriteString(root + "6", "Decimals", "99");
    store.WriteString(root + "10", "Name", "Tenth");
    store.WriteString(root + "10", "Expression", "2");
    store.WriteString(root + "10", "Decimals", "-3");
    const std::vector<TUserDerived> loaded = LoadUserDerived(store);
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[2].Name, "Wide");
    EXPECT_EQ(loaded[2].Decimals, MaxUserDerivedDecimals);
    EXPECT_EQ(loaded[3].Name, "Tenth") << "sub-keys in their number's order, not by text";
    EXPECT_EQ(loaded[3].Decimals, 0);

    SaveUserDerived(store, {});
    EXPECT_TRUE(LoadUserDerived(store).empty());
}

TEST(UserDerived, NamesAndUnitsALogHeadingCanCarry)
{
    const struct {
        const char* Text;
        bool Required;
        bool Ok;
    } cases[] = {{"Boost", true, true},     {"", true, false},          {"", false, true},
                 {"a,b", true, false},      {"say \"x\"", true, false}, {"a;b", true, false},
                 {"tab\there", true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(UserDerivedTextError("name", c.Text, c.Required).isEmpty(), c.Ok) << c.Text;
    EXPECT_FALSE(UserDerivedTextError("units", "(psi)", false).isEmpty());
    EXPECT_FALSE(UserDerivedTextError("name", QString(65, 'x'), true).isEmpty());
}
