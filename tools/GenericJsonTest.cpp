// The JSON form of the generic walk: a type only this test registers comes
// out like the library's own (values of each kind, a child, a reference, a
// failed read, what the interface does not answer left out), and a
// configuration's collections member by member under their keys.
#include "GenericJson.h"

#include "support/Widget.h"

#include <HwSb820>

#include <Kiv/KivType.h>

#include <gtest/gtest.h>

namespace {

using namespace Hardware::Sb820;
using Kiv::Ptr;
using Sb820Tools::Json;
using TestSupport::Widget;

// Comparable options are the default because they leave object ids out, so the expected texts can
// be fixed strings. The object must have a generic interface, as the result is dereferenced
// unchecked.
Json jsonOf(Kiv::PtrInterface* object, GenericDumpOptions o = GenericDumpOptions::comparable()) {
    return Sb820Tools::genericJson(*Kiv::KivType::genericIf(object, true), o);
}

TEST(GenericJson, ATypeOnlyTheTestRegistersIsWalkedLikeAnyOther) {
    Ptr<Widget> w(new Widget("w"));
    w->child = new Widget("inner");
    w->child->size = 4;
    // The same widget is reached twice on purpose: as a child it is written out in full, as a peer
    // only as its text.
    w->peer = w->child;
    // The size of 3 is what a new Widget holds, as only the inner one is changed. The broken
    // attribute shows that a failed read does not stop the walk.
    Json const expected = Json::parse(R"json({
        "type": "Test::Widget", "object": "Kiv::Entity('w')",
        "attributes": {
            "size": 3,
            "child": {"type": "Test::Widget", "object": "Kiv::Entity('inner')",
                      "attributes": {"size": 4, "child": null, "peer": null, "broken": {"error": "broken"}}},
            "peer": "Kiv::Entity('inner')",
            "broken": {"error": "broken"}
        }
    })json");
    Json const json = jsonOf(w.ptr());
    EXPECT_EQ(json, expected) << json.dump(2);
    EXPECT_EQ(json["attributes"].begin().key(), "size") << "attributes in table order";
    // Default options keep the id, which differs between runs and is therefore taken from the
    // object.
    EXPECT_EQ(jsonOf(w.ptr(), {})["object"], "Kiv::Entity('w' #" + std::to_string(w->kivObjectId()) + ")");
}

TEST(GenericJson, ValuesAreJsonOfTheirKindAndMembersComeUnderTheirKeys) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    // Added as b, then a, so that finding a first below proves the sorting by key.
    for (char const* name : {"b", "a"}) config->gpoIs(name, output, nullptr, 5, activeLo);
    config->tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(9), nullptr, nullptr, temp0);
    config->configReadyIs(true);
    Json const json = jsonOf(config.ptr());
    Json const& a = json["attributes"];
    EXPECT_EQ(json["type"], "Hardware::Sb820::Sb820Config");
    EXPECT_EQ(a["ham"], nullptr);
    EXPECT_EQ(a["opMode"], "normalMode") << "an enumeration by its member's name";
    EXPECT_EQ(a["configReady"], true);
    EXPECT_EQ(a["gpo"]["count"], 2);
    Json const& members = a["gpo"]["members"];
    // Stops the test here if members are missing, since begin() and the const lookup below need
    // them to exist.
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members.begin().key(), "a") << "by key";
    Json const& gpo = members["a"];
    // The object's text joins the configuration's name and the member's own.
    EXPECT_EQ(gpo["object"], "Kiv::Entity('sb820/a')");
    EXPECT_EQ(gpo["attributes"]["offset"], 5);
    EXPECT_EQ(gpo["attributes"]["direction"], "output");
    EXPECT_EQ(gpo["attributes"]["ham"], nullptr);
    EXPECT_TRUE(a["tempSensor"]["members"].contains("temp0")) << a["tempSensor"].dump();
    EXPECT_EQ(a["tempSensor"]["members"]["temp0"]["attributes"]["globalId"], "9") << "a value type as its text form";
}

TEST(GenericJson, AChangeCarriesWhatTheAttributeHoldsNow) {
    Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    config->gpoIs("fan0", output, nullptr, 5, activeLo);
    Kiv::KivType const* type = config->fwkType();
    // Looks the attribute up by name and reads what it holds at the time of the call, so the same
    // call gives a different answer after the configuration changes.
    auto change = [&](char const* attribute, Kiv::GenericIf const* key = nullptr) {
        return Sb820Tools::genericChangeJson(genericChange(*config, type->attribute(attribute)->id(), key),
                                             GenericDumpOptions::comparable());
    };
    EXPECT_EQ(change("opMode"), Json::parse(R"json({"entity": "sb820", "attribute": "opMode", "value": "normalMode"})json"));
    EXPECT_EQ(change("gpo"), Json::parse(R"json({"entity": "sb820", "attribute": "gpo", "count": 1})json"));
    // The key is built from text through the registered type, without naming the C++ type.
    Ptr<Kiv::GenericIf> key = Kiv::KivType::named("Kiv::Name")->genericIfFromText("fan0", true);
    Json const added = change("gpo", key.ptr());
    EXPECT_EQ(added["key"], "fan0");
    EXPECT_EQ(added["value"]["attributes"]["offset"], 5) << "the member as a whole";
    config->gpoDel("fan0");
    // The deleted member still reports its key, now with null as the value.
    EXPECT_EQ(change("gpo", key.ptr()), Json::parse(R"json({"entity": "sb820", "attribute": "gpo", "key": "fan0", "value": null})json"));
    Ptr<Widget> w(new Widget("w"));
    // The attribute is given by id here; the failed read comes back as an error in the JSON and is
    // not thrown.
    EXPECT_EQ(Sb820Tools::genericChangeJson(genericChange(*w, 303, nullptr)),
              Json::parse(R"json({"entity": "w", "attribute": "broken", "error": "broken"})json"));
}

} // namespace
