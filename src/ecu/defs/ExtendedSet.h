#pragma once

// What a logger definition file offers the identified ECU, and the values of each reply.
//
// On identification the set takes the file's parameters that this ECU has: standard ones by
// their capability bit, extended ones by the ROM id, derived ones when all they depend on is
// there. One that sits at the address and length of a built-in parameter the ECU offers is
// not offered twice (the built-in one stays), though a derived one still reads it. For a
// selection the set names the addresses to add to the read-addresses request (every byte of
// a multi-byte value); given the request's address list it finds each byte in the reply
// once, so that a reply is converted without a search.
//
// The user's own derived parameters follow the file's: offered when every name their
// formula reads is a built-in parameter this ECU offers or a file id it has. A built-in one
// they read joins the set as an item that is not offered, read like the file's.

#include "LoggerDefs.h"
#include "UserDerived.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TExtendedItem {
    int Param = -1; // index in the definitions
    QString Id;     // "E1", "P200"
    QString Name;   // the file's, a trailing "*" included
    TDefKind Kind = TDefKind::Standard;
    TDefAddress Address;    // where it is read on this ECU (not for a derived one)
    int Conversion = 0;     // the units chosen
    bool Offered = true;    // false: a duplicate of a built-in, read only for a derived one
    std::vector<int> Needs; // items a derived one reads (indices in Items)
    int BuiltIn = -1;       // a built-in parameter a user's formula reads (not offered)
    int User = -1;          // the user's derived parameter (index in UserDerived())
};

class TExtendedSet {
  public:
    // Nothing offered.
    void Clear();
    // For the ECU that sent this identification reply (data after the reply code).
    void Setup(std::shared_ptr<TLoggerDefs> defs, const TByteArray& identification,
               const std::vector<TUserDerived>& user = {});
    const std::vector<TUserDerived>& UserDerived() const { return FUserDefs; }
    // Set up again with these user's parameters, for the same file and ECU: what was selected
    // stays selected (by id), in the units chosen.
    void SetUserDerived(const std::vector<TUserDerived>& user);
    // The user's derived parameters this ECU cannot have, with why: "Boost: ...".
    const QStringList& UserLeftOut() const { return FUserLeftOut; }
    // A name this set does not offer, with why where it is one of the user's own:
    // "Boost (E1 is not ...)"; the name alone otherwise.
    QString NotOffered(const QString& name) const;
    // Why this formula could not be one of this ECU's derived parameters ("" when it can).
    QString CheckUserFormula(const QString& text) const;
    const std::shared_ptr<TLoggerDefs>& Defs() const { return FDefs; }

    const std::vector<TExtendedItem>& Items() const { return FItems; }
    // The offered items' indices, in the file's order.
    std::vector<int> OfferedItems() const;
    // An offered item by its id, its name with or without a trailing "*", or -1.
    int Find(const QString& idOrName) const;
    // The names of offered items that a mistyped name is close to.
    QStringList CloseMatches(const QString& name) const;

    const TDefConversion& Conversion(int item) const;
    // The units an item can be shown in: the file's conversions, one for the user's own.
    int ConversionCount(int item) const;
    const TDefConversion& ConversionAt(int item, int conversion) const;
    void SetConversion(int item, int conversion);
    QString Units(int item) const { return Conversion(item).Units; }
    // "Name (units)", a log column's heading.
    QString Heading(int item) const;

    // The selection: these items (and what derived ones read) are polled from now on.
    void Select(const std::vector<int>& items);
    const std::vector<int>& Selected() const { return FSelected; }
    // Addresses to add to a request that already reads `already`, each once.
    TLongWordArray PollAddresses(const TLongWordArray& already = {}) const;
    // Where each byte is in replies to requests for this address list.
    void Bind(const TLongWordArray& requestAddresses);
    // Converts a reply to the bound request: Values()[item] for every item read (NaN: no
    // value, as for a byte not in the reply or a value that is not finite).
    void Decode(const TByteArray& payload);
    const std::vector<double>& Values() const { return FValues; }
    // The value in the decimals of its units ("" for no value).
    QString ValueText(int item) const;
    // No value for any item (the ECU stopped answering).
    void ClearValues();

  private:
    struct TUserItem {
        TDefConversion Conv;
        std::vector<int> Needs;
    };
    void Need(int item, std::vector<bool>& polled) const;
    // The addresses an item's value is read from, in the order its bytes are decoded.
    TLongWordArray ItemBytes(const TExtendedItem& it) const;
    // A user's formula bound to this set's values; the items it reads go to needs. Resolves
    // nothing and says why when a name is not here.
    const double* ResolveUserName(const QString& name, std::vector<int>* needs, QString* why) const;

    std::shared_ptr<TLoggerDefs> FDefs;
    TByteArray FIdentification;
    std::vector<TExtendedItem> FItems;
    std::vector<int> FSelected;
    std::vector<int> FPolled;    // selected items and what they read, in item order
    std::vector<int> FPositions; // per polled read item, its bytes' places in the reply
    std::vector<int> FFirstByte; // per polled item, its first entry in FPositions
    std::vector<double> FValues;
    std::vector<TUserDerived> FUserDefs;
    std::vector<TUserItem> FUser; // per FUserDefs entry
    QStringList FUserLeftOut;
    TParamSet FBuiltIn;        // what this ECU offers of the tables' parameters
    QHash<QString, int> FById; // file items there, offered or not
};
