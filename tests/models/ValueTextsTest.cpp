// The value types' descriptors read back the texts their valueToStrep
// writes (genericIfFromText), and refuse any other text naming the type.
#include <Hardware/FanController/FanId.h>
#include <Hardware/SensorId.h>
#include <Inventory/PciAddress.h>
#include <Inventory/PciId.h>
#include <Kiv/Exception.h>
#include <Kiv/GenericIf.h>
#include <Kiv/KivType.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The descriptor reads the text at run time, so one table can mix several value types.
struct Case {
    Kiv::KivType* type;
    char const* text;
    char const* refusal;   // null: read back as the same text
};

TEST(ValueTexts, ReadBackWhatTheyWriteAndRefuseTheRest) {
    Kiv::KivType* address = Inventory::PciAddress::_fwkType();
    Kiv::KivType* id = Inventory::PciId::_fwkType();
    Kiv::KivType* sensor = Hardware::SensorId::_fwkType();
    Kiv::KivType* fan = Hardware::FanController::FanId::_fwkType();
    // Good and bad texts sit close together to pin the limits: PCI function 7 is read and 8
    // refused, sensor 255 and 256 lie on either side of a byte's maximum, and fan 32 is the last
    // valid id. The blank in "3 " shows that the whole text must be used, not just a leading
    // number.
    for (Case c : {Case{address, "0000:00:14.0", nullptr}, Case{address, "abcd:ef:1f.7", nullptr},
                   Case{address, "0000:00:14.8", "cannot read Inventory::PciAddress from '0000:00:14.8'"},
                   Case{address, "0000:00:14", "cannot read Inventory::PciAddress from '0000:00:14'"},
                   Case{address, "000g:00:14.0", "cannot read Inventory::PciAddress from '000g:00:14.0'"},
                   Case{id, "1002:4385", nullptr}, Case{id, "1002-4385", "cannot read Inventory::PciId from '1002-4385'"},
                   Case{sensor, "255", nullptr}, Case{sensor, "256", "cannot read Hardware::SensorId from '256'"},
                   Case{sensor, "3 ", "cannot read Hardware::SensorId from '3 '"},
                   Case{fan, "32", nullptr}, Case{fan, "33", "cannot read Hardware::FanController::FanId from '33'"}}) {
        if (!c.refusal) {
            // Comparing with the input also fixes the written form: leading zeros stay and hex
            // letters are lowercase.
            EXPECT_EQ(c.type->genericIfFromText(c.text, false)->strRep(), c.text);
            continue;
        }
        try {
            c.type->genericIfFromText(c.text, false);
            ADD_FAILURE() << c.text << " was read";
        } catch (Kiv::RangeException const& e) {
            // The message quotes the refused text unchanged, trailing blank included, after the
            // type's qualified name.
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
    }
}

} // namespace
