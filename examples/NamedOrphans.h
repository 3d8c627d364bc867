// The entities a configuration refers to without holding them (a LED
// block's LED configuration, a sensor's environment configuration and
// status): entities of the sibling model libraries made from a name alone.
// Those libraries bring no state adapter of their own, so the demo sends
// each as an orphan creation record (type name, name, id) before the
// configuration, and the replica makes it from that record; references to
// it in the configuration's records then resolve on the replica.
//
// Ownership: an adapter made here holds its entity and is held by the
// caller's list; the replica's demultiplexer holds the orphans it made.
//
//   auto adapters = namedOrphansServed(*config, out);   // before serving the configuration
//   namedOrphansReceived(*demux);                       // on the replica's side
#pragma once

#include <HwSb820>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Hardware/Led/LedConfig.h>
#include <Kiv/KivNboAttrLogSa.h>
#include <Kiv/NboAttrLogDemuxer.h>

#include <vector>

class NamedOrphanSa : public Kiv::Entity::KivNboAttrLogSa {
public:
    // Holds the entity: the configuration may let go of it (a LED block
    // deleted) while the stream still knows it by its id.
    NamedOrphanSa(Kiv::Entity* e, char const* typeName, Kiv::Ptr<Kiv::NboAttrLog::Out> const& out)
        : Kiv::Entity::KivNboAttrLogSa(Kiv::Kiv_BitSet(), 1, out, nullptr), entity_(e), typeName_(typeName) {
        notifierEntityIs(e);
    }
    void doSerializeOrphan() override {
        using Token = Kiv::Connection::Out::TransactToken;
        Kiv::NboAttrLog::Out& out = *nboAttrLogOut();
        out.nextHeaderIs({Kiv::NboAttrLog::creationEntityId, static_cast<std::int32_t>(Kiv::NboAttrLog::creationAttrId),
                          true, 0, 0, false});
        out << Token::open;
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::typeIds);
        out << Kiv::TypeId(typeName_);
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::constructorArgs);
        out << Kiv::String8(kivNotifierEntity()->name());
        out.currentPayloadSectionIs(Kiv::NboAttrLog::PayloadSection::entityId);
        out << entityId() << Token::close;
    }

private:
    Kiv::Ptr<Kiv::Entity> entity_;
    char const* typeName_;
};

inline constexpr char ledConfigType[] = "Hardware::Led::LedConfig";
inline constexpr char tempSensorConfigType[] = "Environment::Temperature::TempSensorConfig";
inline constexpr char tempSensorStatusType[] = "Environment::Temperature::TempSensorStatus";

// Sends every entity the configuration refers to that the stream does not
// know yet; the adapters returned keep them known while they are held.
inline std::vector<Kiv::Ptr<Kiv::StreamAdapter>> namedOrphansServed(Hardware::Sb820::Sb820Config const& config,
                                                                    Kiv::Ptr<Kiv::NboAttrLog::Out> const& out) {
    std::vector<Kiv::Ptr<Kiv::StreamAdapter>> adapters;
    auto serve = [&](Kiv::Entity* e, char const* type) {
        if (!e || Kiv::NboAttrLog::isValid(out->entityIdOf(*e))) return;
        Kiv::Ptr<Kiv::StreamAdapter> sa(new NamedOrphanSa(e, type, out));
        sa->kivInstantiateSerialize();
        adapters.push_back(sa);
    };
    for (auto i = config.ledBlockIterConst(); i.ptr(); ++i) serve(i->ledConfig().ptr(), ledConfigType);
    for (auto i = config.tempSensorIterConst(); i.ptr(); ++i) {
        serve(i->tempSensorEnvConfig().ptr(), tempSensorConfigType);
        serve(i->tempSensorEnvStatus().ptr(), tempSensorStatusType);
    }
    return adapters;
}

// The replica's factories for those records.
inline void namedOrphansReceived(Kiv::NboAttrLog::Demuxer& demux) {
    auto factory = [](auto make) {
        return Kiv::NboAttrLog::Demuxer::OrphanFactory{
            [make](Kiv::Ptr<Kiv::NboAttrLog::In> const& in, Kiv::Kiv_BitSet, unsigned, Kiv::PtrInterface*) {
                return Kiv::Ptr<Kiv::Entity>(make(Kiv::Name(in->nextString())));
            },
            [](Kiv::Ptr<Kiv::Entity> const& e, Kiv::Kiv_BitSet bits, unsigned n,
               Kiv::Ptr<Kiv::NboAttrLog::Out> const& out, Kiv::PtrInterface* owner) {
                Kiv::Ptr<Kiv::StreamAdapter> sa(new Kiv::Entity::KivNboAttrLogSa(bits, n, out, owner));
                sa->notifierEntityIs(e.ptr());
                return sa;
            }};
    };
    demux.orphanFactoryIs(ledConfigType, factory([](Kiv::Name n) { return new Hardware::Led::LedConfig(n); }));
    demux.orphanFactoryIs(tempSensorConfigType,
                          factory([](Kiv::Name n) { return new Environment::Temperature::TempSensorConfig(n); }));
    demux.orphanFactoryIs(tempSensorStatusType,
                          factory([](Kiv::Name n) { return new Environment::Temperature::TempSensorStatus(n); }));
}
