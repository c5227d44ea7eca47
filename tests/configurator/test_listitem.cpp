// Registry entries made from directory rows.
#include "Dmappdata.h"

#include "Sysutils.h"
#include "Varteklistitem.h"

#include <gtest/gtest.h>

namespace {

TEST(MakeListItem, SerialEntryTakesTheBusAddressFromTheText)
{
    // MakeListItem takes a directory row in the order id, name, connection type, address text,
    // port, auth code. For connection type 1 the address text is trimmed and parsed as the bus
    // address, and IPAddr stays empty.
    auto item = TAppData::MakeListItem({12, "Door", 1, " 7 ", 3, "1234"});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Id, 12);
    EXPECT_EQ(item->ConType, 1);
    EXPECT_EQ(item->Addr, 7);
    EXPECT_EQ(item->Port, 3);
    EXPECT_EQ(item->IPAddr, "");
    EXPECT_EQ(item->Auth, "1234");
    EXPECT_EQ(item->GetSign(), "COM:3");
    // A new entry starts with LocalPort 0 and Online -1.
    EXPECT_EQ(item->LocalPort, 0);
    EXPECT_EQ(item->Online, -1);
}

TEST(MakeListItem, UdpEntryUsesTheLastOctetAsBusAddress)
{
    auto item = TAppData::MakeListItem({5, "Gate", 2, "127.0.0.200", 65535, "Ключ"});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Id, 5);
    EXPECT_EQ(item->ConType, 2);
    EXPECT_EQ(item->Addr, 200);
    EXPECT_EQ(item->Port, 65535);
    EXPECT_EQ(item->IPAddr, "127.0.0.200");
    EXPECT_EQ(item->Auth, "\xCA\xEB\xFE\xF7");  // Windows-1251, as it goes on the wire

    auto first = TAppData::MakeListItem({6, "", 2, "10.20.30.1", 2048, ""});
    EXPECT_EQ(first->Addr, 1);
    EXPECT_EQ(first->Auth, "");
}

TEST(MakeListItem, BadAddressesRaise)
{
    try {
        // An octet above 255 raises Exception with the text "Wrong IP!". Text that is not a number
        // raises EConvertError, both in the last UDP octet and in a serial bus address.
        TAppData::MakeListItem({1, "", 2, "127.0.0.256", 2048, ""});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Wrong IP!");
    }
    EXPECT_THROW(TAppData::MakeListItem({1, "", 2, "127.0.x.1", 2048, ""}), EConvertError);
    EXPECT_THROW(TAppData::MakeListItem({1, "", 1, "abc", 1, ""}), EConvertError);
}

}  // namespace
