/*
 * Exercises the process-wide set factory: registering set types, creating and opening sets,
 * caching them and announcing changes by signal. Tests hand the factory small functions that build
 * a MadeSet carrying the name of its registration, and madeBy reads that name back, so a test can
 * tell which function the factory chose. SignalLog turns emitted signals into text whose order can
 * be compared. The factory is one shared object and registrations last until the program ends, so
 * a test uses identifiers of its own or registers shared ones behind a once_flag. The cache is
 * expected to be off when a test begins, and tests that switch it on rely on it being switched off
 * again afterwards.
 */
#include "SetTestSupport.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/ThrownMessage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTests::BareSet;
using TestSupport::thrownMessage;

namespace
{
//! The set type identifiers a fully built library registers while it loads.
const std::vector<QString> identifiersOfTheLibrary = {
    SET_IDENTIFIER_DEFAULT,
    SetApi::SET_TYPE_ID_RECORDING,
    SetApi::SET_TYPE_ID_IMAGE,
    SetApi::SET_TYPE_ID_RGB,
    SetApi::SET_TYPE_ID_VECTOR,
    SetApi::SET_TYPE_ID_PLOT,
    SetApi::SET_TYPE_ID_FOLDER,
    SetApi::SET_TYPE_ID_TRASHCAN,
    SetApi::SET_TYPE_ID_PROPERTIES,
    SetApi::SET_TYPE_ID_CALIBRATION,
    SetApi::SET_TYPE_ID_STRAIN_PLOT,
    SetApi::SET_TYPE_ID_OTF,
    SetApi::SET_TYPE_ID_VOLUME_SELF_CALIBRATION_RESULT,
    SetApi::SET_TYPE_ID_RAMAN_PROCVIEW,
    SetApi::SET_TYPE_ID_RAMAN_DBVIEW,
    SetApi::SET_TYPE_ID_OBJECT3D_FOLDER,
    QStringLiteral("HyperSamplingSet"),
    SET_IDENTIFIER_MULTISET,
    SetApi::SET_TYPE_ID_OBJECT3D,
    SetApi::SET_TYPE_ID_POD_IMAGE,
    SetApi::SET_TYPE_ID_POD_VECTOR,
    SetApi::SET_TYPE_ID_PARTICLE_FIELD,
    SetApi::SET_TYPE_ID_SCATTER_PLOT,
    QStringLiteral("StreamSet"),
    SetApi::SET_TYPE_ID_XY_PLOT,
    SET_IDENTIFIER_CL,
};

//! Which of them are registered, probed once when the test program starts: after the
//! library's own registrations, before any test registers anything.
std::vector<QString> probeRegistered()
{
    // Uses the factory's own check as the probe: attaching a generic open function to an unknown
    // identifier throws VerificationFailed, so an identifier that gets past the call is a
    // registered one. The result keeps the order of identifiersOfTheLibrary, which lets the test
    // compare whole vectors.
    std::vector<QString> registered;
    for (const QString& identifier : identifiersOfTheLibrary)
    {
        // The try block sits inside the loop so that one unregistered identifier is skipped and
        // the rest are still probed. An exception of another type would leave the function while
        // globals are being initialised and end the program.
        try
        {
            C_SetFactory::Instance().registerGenericOpenFunction(identifier, {});
            registered.push_back(identifier);
        }
        catch (const RTE::VerificationFailed&)
        {
        }
    }
    return registered;
}
// Must stay below identifiersOfTheLibrary: globals of one source file are initialised from top to
// bottom, and the probe reads that list.
const std::vector<QString> registeredAtLoad = probeRegistered();

//! A set that remembers which registration made it.
class MadeSet : public BareSet
{
public:
    // Title and type have defaults because an open function knows just the path; the create
    // functions fill in what they were given, so tests can check which arguments arrived.
    MadeSet(const QString& path, QString madeBy, QString title = QString(), unsigned int type = 0)
        : BareSet(path), madeBy(std::move(madeBy)), title(std::move(title)), type(type)
    {
    }
    // Reports the registration name as the set type, so the label is visible through the I_Set
    // interface as well as through the field.
    QString GetTypeIdentifier() const override { return madeBy; }

    QString madeBy;
    QString title;
    unsigned int type;
};

// The name is captured by value since the factory keeps the returned function long after the
// argument of this call is gone.
C_SetFactory::OpenFunction opener(const QString& name)
{
    return [name](const QString& path) { return std::make_unique<MadeSet>(path, name); };
}

// Stores the title next to the name, which lets a test see what title the factory passes when the
// caller gave none.
C_SetFactory::CreateFunction creator(const QString& name)
{
    return [name](const QString& path, const QString& title) { return std::make_unique<MadeSet>(path, name, title); };
}

// The type arrives as an enumeration value and is kept as a plain unsigned number, so combined
// flags can be compared directly, for instance with 0x1100.
C_SetFactory::CreateWithTypeFunction typedCreator(const QString& name)
{
    return [name](const QString& path, const QString& title, I_Set::E_SetType type) {
        return std::make_unique<MadeSet>(path, name, title, type);
    };
}

//! The registration that made a set of the tests, or "native " and the type identifier
//! of a native set.
QString madeBy(const std::shared_ptr<I_Set>& set)
{
    // dynamic_cast of a null pointer yields null, so an empty shared_ptr falls through both checks
    // and gives an empty string instead of crashing. The test class is asked first so that its
    // registration name takes precedence over the native label.
    if (const auto* made = dynamic_cast<const MadeSet*>(set.get()))
        return made->madeBy;
    if (const auto* native = dynamic_cast<const SetApi::C_Set*>(set.get()))
        return QStringLiteral("native ") + native->GetTypeIdentifier();
    return QString();
}

//! Records every signal of the factory, in order, as text.
class SignalLog
{
public:
    SignalLog()
    {
        // The connections belong to the singleton, which outlives this log. Signals emitted before
        // construction are not recorded, so a test creates the log after its preparations.
        C_SetFactory* factory = &C_SetFactory::Instance();
        m_connections = {
            QObject::connect(factory, &C_SetFactory::SetCreated,
                             [this](const QString& p) { entries.push_back("SetCreated " + p); }),
            QObject::connect(factory, &C_SetFactory::SetRemoved,
                             [this](const QString& p) { entries.push_back("SetRemoved " + p); }),
            QObject::connect(
                factory, &C_SetFactory::SetRenamed,
                [this](const QString& a, const QString& b) { entries.push_back("SetRenamed " + a + " " + b); }),
            QObject::connect(factory, &C_SetFactory::AppendSubSetsFinished,
                             [this](const QString& p) { entries.push_back("AppendSubSetsFinished " + p); }),
            QObject::connect(factory, &C_SetFactory::SetStoredNewData,
                             [this](const QString& p, int i) {
                                 // The index follows the path after a blank: path "/data/run1"
                                 // with index 4 becomes "SetStoredNewData /data/run1 4".
                                 entries.push_back("SetStoredNewData " + p + " " + QString::number(i));
                             }),
            QObject::connect(factory, &C_SetFactory::SetVisibilityChanged,
                             [this](const QString& p, bool visible) {
                                 // The flag is written as a word, so making "/data/m.set" visible
                                 // gives "SetVisibilityChanged /data/m.set true".
                                 entries.push_back("SetVisibilityChanged " + p + (visible ? " true" : " false"));
                             }),
        };
    }
    ~SignalLog()
    {
        // The lambdas hold a pointer to this object. Without disconnecting here, the next signal
        // of the factory would append to a vector that no longer exists.
        for (const auto& connection : m_connections)
            QObject::disconnect(connection);
    }

    // Filled on whichever thread emits the signal and not guarded by a lock, so tests using this
    // log emit from the test's own thread.
    std::vector<QString> entries;

private:
    // Lambda connections have no receiver object that could be used to find them again, so their
    // handles are kept for the destructor.
    std::vector<QMetaObject::Connection> m_connections;
};

//! Set types for opening, registered once per test program.
void registerOpenTypes()
{
    // Several tests call this function in whatever order they run, and registering an identifier a
    // second time throws. The flag makes repeated calls harmless.
    static std::once_flag once;
    std::call_once(once, [] {
        C_SetFactory& factory = C_SetFactory::Instance();
        // The plain success case: a set file naming this identifier opens as a MadeSet labelled
        // "OpenPlain".
        factory.registerIdentifier("OpenPlain", creator("OpenPlain"), opener("OpenPlain"), {});
        factory.registerIdentifier(
            "OpenThrows", creator("OpenThrows"),
            [](const QString&) -> std::unique_ptr<I_Set> { RTE_THROW(RTE::FileIOError, QStringLiteral("unreadable")); },
            {});
        // Throws a standard exception instead of one of the library's own, to show that Open also
        // turns a foreign failure into a null set.
        factory.registerIdentifier(
            "OpenForeign", creator("OpenForeign"),
            [](const QString&) -> std::unique_ptr<I_Set> { throw std::runtime_error("not ours"); }, {});
        // The label "view" differs from the callback's name and from "OpenPlain". A set file that
        // names both an identifier and this callback therefore shows by its label which of the two
        // was followed.
        factory.registerViewCallbackSet("RegisteredView", opener("view"));
    });
}

// Base of the tests that change the factory's state. It resets the cache switch but not
// registrations or pinned sets; a test that pins a set has to remove it itself.
class SetFactory : public testing::Test
{
protected:
    // Runs after a failed assertion too, so a test that returns early does not leave the cache on
    // for the next one.
    void TearDown() override { factory.EnableCache(false); }

    C_SetFactory& factory = C_SetFactory::Instance();
};

TEST_F(SetFactory, IsOneObject)
{
    EXPECT_EQ(&C_SetFactory::Instance(), &factory);
}

TEST_F(SetFactory, TheNativeSetTypesAreRegisteredWhileTheLibraryLoads)
{
    // Every set type of the library registers itself while the library loads; "SetCL", which
    // the factory derives for set files with callbacks, is registered only by a host.
    std::vector<QString> expected;
    // Builds the expectation by walking the same list as the probe, so both vectors have the same
    // order and a missing registration shows up as a difference.
    for (const QString& identifier : identifiersOfTheLibrary)
    {
        if (identifier != SET_IDENTIFIER_CL)
        {
            expected.push_back(identifier);
        }
    }
    EXPECT_EQ(registeredAtLoad, expected);
}

// One registration call that must be refused, together with the exact message of the
// VerificationFailed it throws.
struct RegistrationCase
{
    const char* name;
    // Takes the factory as a parameter, so the table can be built during static initialisation
    // without touching the singleton.
    std::function<void(C_SetFactory&)> call;
    const char* message;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const RegistrationCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetFactoryRegistration : public testing::TestWithParam<RegistrationCase>
{
};

// The two duplicate cases depend on "RegDuplicate" and "RegView" having been registered by the
// test body first. "RegOnlyOpen" fails because neither create function is given; one of the two is
// enough, as "CreateOnly" and "TypedOnly" show further down.
const RegistrationCase registrationCases[] = {
    {"EmptyIdentifier",
     [](C_SetFactory& f) { f.registerIdentifier(QString(), creator("x"), opener("x"), typedCreator("x")); },
     "Set identifier is empty."},
    {"Duplicate",
     [](C_SetFactory& f) { f.registerIdentifier("RegDuplicate", creator("second"), opener("second"), {}); },
     "Set identifier is already registered."},
    {"OnlyOpenFunction", [](C_SetFactory& f) { f.registerIdentifier("RegOnlyOpen", {}, opener("x"), {}); },
     "Create method is undefined"},
    {"GenericOpenEmptyIdentifier", [](C_SetFactory& f) { f.registerGenericOpenFunction(QString(), opener("x")); },
     "Set identifier is empty."},
    {"GenericOpenUnregistered",
     [](C_SetFactory& f) { f.registerGenericOpenFunction("RegNeverRegistered", opener("x")); },
     "Set identifier is not registered yet."},
    {"EmptyViewCallback", [](C_SetFactory& f) { f.registerViewCallbackSet(QString(), opener("x")); },
     "View callback is empty."},
    {"DuplicateViewCallback", [](C_SetFactory& f) { f.registerViewCallbackSet("RegView", opener("second")); },
     "View callback is already registered."},
};

TEST_P(SetFactoryRegistration, FailsWithItsMessage)
{
    // The body runs once for each of the seven cases, but the first registrations may happen a
    // single time in the process; repeating them would throw before the case itself is reached.
    static std::once_flag once;
    std::call_once(once, [] {
        C_SetFactory::Instance().registerIdentifier("RegDuplicate", creator("first"), opener("first"), {});
        C_SetFactory::Instance().registerViewCallbackSet("RegView", opener("first"));
    });
    // GetParam is a static member, so the lambda can call it without capturing the test object.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { GetParam().call(C_SetFactory::Instance()); }),
              QString::fromLatin1(GetParam().message));
}

// The generator returns the case's name, which must be unique and made of letters and digits,
// giving test names such as Errors/SetFactoryRegistration.FailsWithItsMessage/Duplicate.
INSTANTIATE_TEST_SUITE_P(Errors, SetFactoryRegistration, testing::ValuesIn(registrationCases),
                         [](const testing::TestParamInfo<RegistrationCase>& info) { return info.param.name; });

TEST_F(SetFactory, AFailedRegistrationKeepsTheFirstRecord)
{
    factory.registerIdentifier("RegKept", creator("first"), opener("first"), {});
    // The refused call offers a typed create function that the first registration lacked. The two
    // checks below show that neither the create function was exchanged nor the typed one merged
    // into the existing record.
    EXPECT_THROW(factory.registerIdentifier("RegKept", creator("second"), opener("second"), typedCreator("second")),
                 RTE::VerificationFailed);
    EXPECT_EQ(madeBy(factory.Create("/data/kept", "RegKept", false)), QStringLiteral("first"));
    EXPECT_FALSE(
        factory.CreateWithDepricatedSetType("RegKept", "/data/kept", I_Set::SET_TYPE_IMAGE, false, false)->IsOpen());

    // A failed registration of a new identifier leaves no entry behind.
    EXPECT_THROW(factory.registerIdentifier("RegNothing", {}, opener("x"), {}), RTE::VerificationFailed);
    // Attaching a generic open function needs an existing entry, so this second exception shows
    // that the refused registration did not create one.
    EXPECT_THROW(factory.registerGenericOpenFunction("RegNothing", opener("x")), RTE::VerificationFailed);
}

TEST_F(SetFactory, IdentifiersDifferingInCaseAreDifferentEntries)
{
    // Empty open and typed functions are accepted as long as a create function is there.
    factory.registerIdentifier("RegCase", creator("upper"), {}, {});
    EXPECT_NO_THROW(factory.registerIdentifier("regcase", creator("lower"), {}, {}));
    EXPECT_EQ(madeBy(factory.Create("/data/a", "RegCase", false)), QStringLiteral("upper"));
    EXPECT_EQ(madeBy(factory.Create("/data/a", "regcase", false)), QStringLiteral("lower"));
    // A third spelling matches neither entry, so the lookup does not fall back to ignoring case.
    EXPECT_FALSE(factory.Create("/data/a", "REGCASE", false)->IsOpen());
}

TEST_F(SetFactory, ACreateThatFailsGivesTheNullSetAndLogsTheReason)
{
    struct Failure
    {
        const char* identifier;
        // Holds the throwing step by itself so that the same failure can be raised from the create
        // function and from the typed create function.
        std::function<void()> fail;
        //! What the log entry says after the set's path ("" for a failure without a text).
        const char* reason;
    };
    // Three kinds of failure: an error of the library, a standard exception, and a thrown int that
    // carries no text. The last one has no reason to report, so its log entry ends in a full stop:
    // The set "/data/full/x" can't be created.
    const Failure failures[] = {
        {"FailsNoSpace",
         [] {
             throw RTE::SystemFileWriteError(
                 QStringLiteral("Error writing to file '/data/full/x.set': No space left on device"),
                 QStringLiteral("/data/full/x.set"), ENOSPC);
         },
         ": Error writing to file '/data/full/x.set': No space left on device"},
        {"FailsStandard", [] { throw std::runtime_error("out of handles"); }, ": out of handles"},
        {"FailsOther", [] { throw 7; }, "."},
    };
    for (const Failure& failure : failures)
    {
        SCOPED_TRACE(failure.identifier);
        // Copied into a local and captured by value below, because the registered functions stay
        // in the factory after this loop and the failures array are gone.
        const auto fail = failure.fail;
        factory.registerIdentifier(
            failure.identifier,
            [fail](const QString&, const QString&) -> std::unique_ptr<I_Set> {
                // This call throws in each of the three cases; the return after it merely
                // satisfies the declared return type.
                fail();
                return nullptr;
            },
            {},
            [fail](const QString&, const QString&, I_Set::E_SetType) -> std::unique_ptr<I_Set> {
                fail();
                return nullptr;
            });
        QStringList log;
        // The handler refers to a local list, so it has to be taken out again before the list goes
        // out of scope.
        SetApi::SetLogger::instance().setHandler([&log](const QString&, const QString& entry) { log.append(entry); });
        std::shared_ptr<I_Set> made;
        std::shared_ptr<I_Set> typed;
        EXPECT_NO_THROW(made = factory.Create("/data/full/x", failure.identifier, false));
        EXPECT_NO_THROW(typed = factory.CreateWithDepricatedSetType(failure.identifier, "/data/full/y",
                                                                    I_Set::SET_TYPE_IMAGE, false, false));
        // Removed before the assertions below, since a failing ASSERT returns from the test at
        // once and would leave a handler pointing at a destroyed list.
        SetApi::SetLogger::instance().setHandler({});
        ASSERT_NE(made, nullptr);
        ASSERT_NE(typed, nullptr);
        EXPECT_FALSE(made->IsOpen());
        EXPECT_FALSE(typed->IsOpen());
        // Expects exactly two entries in call order, one for each create call. A failure that was
        // logged twice or under the wrong path would break the comparison.
        EXPECT_EQ(log, QStringList({QStringLiteral("The set \"/data/full/x\" can't be created") + failure.reason,
                                    QStringLiteral("The set \"/data/full/y\" can't be created") + failure.reason}));
    }
}

TEST_F(SetFactory, CreateAndCreateWithTypeUseTheirOwnFunctions)
{
    // Each identifier gets just one of the two create functions, so asking for the other kind
    // shows that the factory does not substitute one for the other.
    factory.registerIdentifier("CreateOnly", creator("CreateOnly"), {}, {});
    factory.registerIdentifier("TypedOnly", {}, {}, typedCreator("TypedOnly"));

    const std::shared_ptr<I_Set> created = factory.Create("/data/run1.set", "CreateOnly", false);
    ASSERT_TRUE(created->IsOpen());
    EXPECT_EQ(madeBy(created), QStringLiteral("CreateOnly"));
    // The path goes to the create function unprepared, and the title is empty.
    EXPECT_EQ(created->GetPath(), QStringLiteral("/data/run1.set"));
    EXPECT_EQ(dynamic_cast<const MadeSet&>(*created).title, QString());

    const std::shared_ptr<I_Set> typed =
        factory.CreateWithDepricatedSetType("TypedOnly", "/data/run2", I_Set::SET_TYPE_RECORDING, true, false);
    ASSERT_TRUE(typed->IsOpen());
    // The factory passes the type on as a single number, here 0x1100, which is 4096 + 256.
    EXPECT_EQ(dynamic_cast<const MadeSet&>(*typed).type, 0x1100u);

    // Three ways to find no matching function: the identifier has just the typed one, just the
    // untyped one, or is not registered. The result is a closed NullSet, not a null pointer, and
    // it keeps the requested path including its trailing slash.
    for (const std::shared_ptr<I_Set>& none :
         {factory.Create("/data/run3/", "TypedOnly", true),
          factory.CreateWithDepricatedSetType("CreateOnly", "/data/run3/", I_Set::SET_TYPE_IMAGE, false, true),
          factory.Create("/data/run3/", "NeverRegistered", true)})
    {
        ASSERT_NE(none, nullptr);
        EXPECT_FALSE(none->IsOpen());
        EXPECT_EQ(none->GetTypeIdentifier(), QStringLiteral("NullSet"));
        EXPECT_EQ(none->GetPath(), QStringLiteral("/data/run3/"));
    }
}

TEST_F(SetFactory, CreateWithTypeTakesTheNativeIdentifierForAnEmptyOne)
{
    // The native type writes a real file, so this needs a folder that exists, unlike the invented
    // paths used with MadeSet.
    const QString path = TestSupport::makeTempFolder() + "/native";
    const std::shared_ptr<I_Set> set =
        factory.CreateWithDepricatedSetType(QString(), path, I_Set::SET_TYPE_VECTOR, false, false);
    EXPECT_EQ(madeBy(set), QStringLiteral("native SET_TYPE_ID_VECTOR"));
    // The type given as SET_TYPE_VECTOR comes back as 0x200, which is 512.
    EXPECT_EQ(set->GetSetType(), 0x200u);
    // The path is given without a suffix; creating the set adds ".set" for its parameter file.
    EXPECT_TRUE(QFile::exists(path + ".set"));
    // "Set" registers no create function: Create gives a null set.
    EXPECT_FALSE(factory.Create(path, SET_IDENTIFIER_DEFAULT, false)->IsOpen());
}

TEST_F(SetFactory, FailingCreateGivesANullSetAndNoSignal)
{
    factory.registerIdentifier(
        "CreateThrows", [](const QString&, const QString&) -> std::unique_ptr<I_Set> { throw std::runtime_error("x"); },
        {},
        [](const QString&, const QString&, I_Set::E_SetType) -> std::unique_ptr<I_Set> {
            RTE_THROW(RTE::FileIOError, QStringLiteral("disk full"));
        });
    // With the cache on and caching requested below, a successful create would be announced. The
    // empty log therefore results from the failures and not from a switched-off feature.
    factory.EnableCache(true);
    SignalLog log;
    EXPECT_FALSE(factory.Create("/data/fail", "CreateThrows", true)->IsOpen());
    EXPECT_FALSE(factory.CreateWithDepricatedSetType("CreateThrows", "/data/fail", I_Set::SET_TYPE_IMAGE, false, true)
                     ->IsOpen());
    EXPECT_FALSE(factory.Create("/data/fail", "NeverRegistered", true)->IsOpen());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(SetFactory, CreateWithCachingCachesAndAnnouncesTheNewSet)
{
    factory.registerIdentifier("CreateCached", creator("CreateCached"), {}, {});
    SignalLog log;
    // The last argument asks for caching; with false there is no signal either, so announcing is
    // tied to that request.
    const std::shared_ptr<I_Set> uncached = factory.Create("/data/made", "CreateCached", false);
    EXPECT_TRUE(log.entries.empty());

    // With the cache off the set is announced but not kept.
    const std::shared_ptr<I_Set> announced = factory.Create("/data/made", "CreateCached", true);
    EXPECT_EQ(log.entries, std::vector<QString>{"SetCreated /data/made"});
    // A miss returns a null set and not a null pointer, so the test compares identities instead of
    // checking for null.
    EXPECT_NE(factory.findInCache("/data/made"), announced);

    factory.EnableCache(true);
    const std::shared_ptr<I_Set> cached = factory.Create("/data/made", "CreateCached", true);
    // Both conditions are now met, the cache being on and the call asking for it, and the lookup
    // returns the very object Create returned.
    EXPECT_EQ(factory.findInCache("/data/made"), cached);
}

TEST_F(SetFactory, PlainNotificationsEmitTheirSignalWithThePathUnchanged)
{
    // The inputs carry a trailing blank, a ".set" suffix and a double slash on purpose. Any
    // tidying of the path on its way to the signal would change the recorded text.
    SignalLog log;
    factory.NotifyOnCreate(QStringLiteral("/data/run1.set "));
    factory.NotifyOnRemove(QStringLiteral("/data//run1"));
    factory.NotifyOnRename(QStringLiteral("/data/a"), QStringLiteral("/data/b"));
    factory.NotifyOnStoredNewData(QStringLiteral("/data/run1"), 4);
    EXPECT_EQ(log.entries, (std::vector<QString>{"SetCreated /data/run1.set ", "SetRemoved /data//run1",
                                                 "SetRenamed /data/a /data/b", "SetStoredNewData /data/run1 4"}));
}

TEST_F(SetFactory, SignalsRunOnTheCallingThread)
{
    // Both optionals start empty, so a signal that does not arrive is told apart from one that
    // arrives with default values.
    std::optional<std::thread::id> receivedOn;
    std::optional<std::pair<QString, int>> received;
    // The direct connection is essential: the worker thread is not the thread the factory object
    // belongs to, so Qt's automatic choice would queue the call and the slot would not run before
    // the notification returns.
    const auto connection = QObject::connect(
        &factory, &C_SetFactory::SetStoredNewData, &factory,
        [&](const QString& path, int index) {
            receivedOn = std::this_thread::get_id();
            received.emplace(path, index);
        },
        Qt::DirectConnection);
    std::thread::id caller;
    bool receivedBeforeReturn = false;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        factory.NotifyOnStoredNewData(QStringLiteral("/data/run1"), 4);
        // Read on the worker right after the notification, which shows that the slot had already
        // finished by then.
        receivedBeforeReturn = received.has_value();
    });
    // Joining first makes the worker's writes visible here and keeps the lambda's captured locals
    // alive while it runs.
    worker.join();
    QObject::disconnect(connection);
    EXPECT_TRUE(receivedBeforeReturn);
    EXPECT_EQ(receivedOn, caller);
    EXPECT_EQ(received, std::make_pair(QStringLiteral("/data/run1"), 4));
}

TEST_F(SetFactory, AppendSubSetsFinishedShowsTheSetFirst)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + "/multi";
    // A set to show (a marker is a set's own file: a name with no set has none to remove).
    const std::shared_ptr<SetApi::I_Set> set = factory.Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set && set->IsOpen());
    // Closed before the marker is made, so the notification deals with a set that nobody holds
    // open.
    set->Close();
    QFile marker(path + ".hidden");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    SignalLog log;
    // The notification gets the name with its suffix while the marker is named without it:
    // "multi.set" leads to "multi.hidden". The signals still repeat the path as it was passed.
    factory.NotifyOnAppendSubSetsFinished(path + ".set");
    EXPECT_FALSE(QFile::exists(path + ".hidden"));
    // The order matters to listeners: the set has become visible by the time they learn that its
    // subsets are complete.
    EXPECT_EQ(log.entries, (std::vector<QString>{"SetVisibilityChanged " + path + ".set true",
                                                 "AppendSubSetsFinished " + path + ".set"}));
}

TEST_F(SetFactory, NotifyOnCreateCachesOnlyOpenSets)
{
    factory.EnableCache(true);
    SignalLog log;
    // This overload takes a set, not a path. A null pointer and a closed set are both ignored
    // without a signal.
    factory.NotifyOnCreate(std::shared_ptr<I_Set>());
    auto closed = std::make_shared<BareSet>("/data/closed");
    closed->Close();
    factory.NotifyOnCreate(closed);
    EXPECT_TRUE(log.entries.empty());

    // Two distinct objects share one path. Announcing the second replaces the first in the cache,
    // but the replaced one stays open because others may still be using it.
    auto stale = std::make_shared<BareSet>("/data/outside");
    factory.PushToCache(stale);
    auto fresh = std::make_shared<BareSet>("/data/outside");
    factory.NotifyOnCreate(fresh);
    EXPECT_EQ(log.entries, std::vector<QString>{"SetCreated /data/outside"});
    EXPECT_EQ(factory.findInCache("/data/outside"), fresh);
    EXPECT_TRUE(stale->IsOpen());
}
//! Writes a parameter file with the given parameter lines.
void writeSetFile(const QString& setPath, const QString& lines)
{
    QFile file(setPath + ".set");
    // A fatal assertion in a helper leaves just the helper, not the test that called it; the
    // failure is recorded and the caller goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("// set file <" + setPath + ".set> created by Zentu\n\n#GROUP Sets\n" + lines).toUtf8());
}

void touch(const QString& path)
{
    // Files such as "run1/Settings.PlotCalc.xml" lie in a folder that may not exist yet, and
    // opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Describes what lies on disk, what is opened and what must come back. When madeBy is null the
// expectation is a closed null set, and nullWithPath then says which path it reports.
struct OpenCase
{
    const char* name;
    //! Parameter lines of run1.set; nullptr for no file.
    const char* setFile;
    //! Files made beside it, relative to the folder.
    std::vector<const char*> files;
    //! What is opened: relative to the folder, or as it is when absolute is set.
    const char* path;
    // Needed for names such as "", blanks and ".", which would turn into the temporary folder
    // itself if they were joined to it.
    bool absolute;
    //! The registration that opened the set; empty for a closed null set.
    const char* madeBy;
    //! For a null set: whether it carries the prepared name (else an empty path).
    bool nullWithPath;
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

// SetType selects the native type when no identifier is named: 256 opens as an image and 1024 as a
// plot, or as a strain plot if a settings file lies in the set's folder. 1280 is 1024 + 256 and
// stays a plain plot even with that file, so the strain check wants exactly 1024. Null sets come
// in two forms: an unregistered identifier or callback gives an empty path, while a missing file
// or a throwing open function keeps the set's name.
const OpenCase openCases[] = {
    {"Plain", "SetIdentifier = \"OpenPlain\";\n", {}, "run1", false, "OpenPlain", false},
    {"SuffixInAnyCase", "SetIdentifier = \"OpenPlain\";\n", {}, "run1.SeT", false, "OpenPlain", false},
    // A name the set layer would prepare into another (a backslash, a trailing dot and
    // blank) names no set: nothing is opened, whatever is at the prepared name.
    {"TrailingBlanksDotsAndBackslashesNameNoSet",
     "SetIdentifier = \"OpenPlain\";\n",
     {},
     "\\run1.set. ",
     false,
     nullptr,
     true},
    {"TrailingSlashNamesTheSet", "SetIdentifier = \"OpenPlain\";\n", {}, "run1/", false, "OpenPlain", false},
    {"NoIdentifierIsNative", "SetType = 256;\n", {}, "run1", false, "native SET_TYPE_ID_IMAGE", false},
    {"StrainPlotSettings",
     "SetType = 1024;\n",
     {"run1/Settings.PlotCalc.xml"},
     "run1",
     false,
     "native SET_TYPE_ID_STRAIN_PLOT",
     false},
    {"OlderStrainPlotSettings",
     "SetType = 1024;\n",
     {"run1/PlotCalcSettings.xml"},
     "run1",
     false,
     "native SET_TYPE_ID_STRAIN_PLOT",
     false},
    {"PlotWithoutStrainSettings", "SetType = 1024;\n", {}, "run1", false, "native SET_TYPE_ID_PLOT", false},
    {"CombinedPlotFlagsAreNoStrainPlot",
     "SetType = 1280;\n",
     {"run1/PlotCalcSettings.xml"},
     "run1",
     false,
     "native SET_TYPE_ID_PLOT",
     false},
    {"StrainSettingsNamedIdentifierWins",
     "SetType = 1024;\nSetIdentifier = \"OpenPlain\";\n",
     {"run1/PlotCalcSettings.xml"},
     "run1",
     false,
     "OpenPlain",
     false},
    {"LoadCallbackWithoutRegistration", "SetLoadCallback = \"cb\";\n", {}, "run1", false, nullptr, false},
    {"UnregisteredViewCallback", "SetViewCallback = \"NoSuchView\";\n", {}, "run1", false, nullptr, false},
    {"RegisteredViewCallback",
     "SetIdentifier = \"OpenPlain\";\nSetViewCallback = \"RegisteredView\";\n",
     {},
     "run1",
     false,
     "view",
     false},
    {"LinkedPathIsNotOpenedAsItsIdentifier",
     "SetIdentifier = \"OpenPlain\";\nSetLinkedPath = \"/data/src\";\n",
     {},
     "run1",
     false,
     nullptr,
     true},
    {"UnregisteredIdentifier", "SetIdentifier = \"NoSuchType\";\n", {}, "run1", false, nullptr, false},
    {"IdentifierIsCaseSensitive", "SetIdentifier = \"openplain\";\n", {}, "run1", false, nullptr, false},
    {"OpenFunctionThrows", "SetIdentifier = \"OpenThrows\";\n", {}, "run1", false, nullptr, true},
    {"OpenFunctionThrowsForeignException", "SetIdentifier = \"OpenForeign\";\n", {}, "run1", false, nullptr, true},
    {"MissingSetFile", nullptr, {}, "run1", false, nullptr, true},
    {"ProjectFolderBeside", nullptr, {"run1.exp"}, "run1", false, nullptr, true},
    {"EmptyPath", nullptr, {}, "", true, nullptr, false},
    {"Blanks", nullptr, {}, "   ", true, nullptr, false},
    {"FullStop", nullptr, {}, ".", true, nullptr, false},
};

// Does not share the SetFactory fixture and its TearDown, so the test body switches the cache off
// itself.
class SetFactoryOpen : public testing::TestWithParam<OpenCase>
{
};

TEST_P(SetFactoryOpen, OpensTheRightSetTypeOrANullSet)
{
    registerOpenTypes();
    const OpenCase& c = GetParam();
    const QString folder = TestSupport::makeTempFolder();
    const QString setPath = folder + "/run1";
    // A null setFile means no parameter file at all, which differs from a file without parameters.
    if (c.setFile)
        writeSetFile(setPath, QString::fromUtf8(c.setFile));
    for (const char* file : c.files)
        touch(folder + "/" + file);

    // Runs each case without and with caching. The second pass shows that caching changes neither
    // the chosen type nor the path, and that a null set is not stored.
    for (const bool addToCache : {false, true})
    {
        C_SetFactory::Instance().EnableCache(addToCache);
        const QString path = c.absolute ? QString::fromUtf8(c.path) : folder + "/" + QString::fromUtf8(c.path);
        std::shared_ptr<I_Set> set;
        // Failures have to come back as a null set, even when the registered open function throws.
        ASSERT_NO_THROW(set = C_SetFactory::Instance().Open(path, addToCache));
        ASSERT_NE(set, nullptr);
        if (c.madeBy)
        {
            EXPECT_TRUE(set->IsOpen());
            EXPECT_EQ(madeBy(set), QString::fromUtf8(c.madeBy));
            // The set gets the tidied path whatever spelling was opened: "run1", "run1.SeT" and
            // "run1/" all end up as the folder plus "/run1".
            EXPECT_EQ(set->GetPath(), setPath);
        }
        else
        {
            EXPECT_FALSE(set->IsOpen());
            EXPECT_EQ(set->GetTypeIdentifier(), QStringLiteral("NullSet"));
            // For the name "\run1.set. " the prepared path is the folder plus "/run1", so the null
            // set reports that path although the set file there is not opened.
            EXPECT_EQ(set->GetPath(), c.nullWithPath ? setPath : QString());
            // The cache never keeps a null set.
            EXPECT_FALSE(C_SetFactory::Instance().findInCache(setPath)->IsOpen());
        }
        C_SetFactory::Instance().EnableCache(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetFactoryOpen, testing::ValuesIn(openCases),
                         [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST_F(SetFactory, EmptyNamesOpenWithoutWaitingForTheCacheLock)
{
    // One thread stays inside an open function, which holds the cache lock.
    std::promise<void> entered;
    // Two promises steer the threads: the first reports that the open function has been entered,
    // the second lets it return.
    std::promise<void> release;
    // A shared_future is needed because the lambda is stored in a std::function, which must be
    // copyable, and a plain future is not.
    std::shared_future<void> released = release.get_future().share();
    factory.registerIdentifier("OpenBlocks", creator("x"),
                               [&entered, released](const QString& path) -> std::unique_ptr<I_Set> {
                                   // A promise can be fulfilled once, so this identifier may be
                                   // opened a single time; a second open would throw here.
                                   entered.set_value();
                                   released.wait();
                                   return std::make_unique<MadeSet>(path, "OpenBlocks");
                               },
                               {});
    const QString folder = TestSupport::makeTempFolder();
    writeSetFile(folder + "/blocked", "SetIdentifier = \"OpenBlocks\";\n");
    auto opening = std::async(std::launch::async, [&] { return factory.Open(folder + "/blocked", false); });
    // Without this wait the empty names could be opened before the other thread has taken the
    // lock, and the test would prove nothing.
    entered.get_future().wait();

    auto empties = std::async(std::launch::async, [&] {
        std::vector<std::shared_ptr<I_Set>> sets;
        for (const QString& path : {QString(), QStringLiteral("   "), QStringLiteral(".")})
            sets.push_back(factory.Open(path, true));
        return sets;
    });
    // Ten seconds is an upper bound for the failing case; normally the three opens return at once.
    const bool done = empties.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before the assertion on purpose. The futures made by std::async wait in their
    // destructors, so leaving the test with the open function still blocked would hang it.
    release.set_value();
    ASSERT_TRUE(done);
    for (const auto& set : empties.get())
    {
        EXPECT_FALSE(set->IsOpen());
        EXPECT_EQ(set->GetPath(), QString());
    }
    EXPECT_EQ(madeBy(opening.get()), QStringLiteral("OpenBlocks"));
}

TEST_F(SetFactory, WithoutCacheEveryOpenMakesANewSet)
{
    registerOpenTypes();
    const QString folder = TestSupport::makeTempFolder();
    writeSetFile(folder + "/run1", "SetIdentifier = \"OpenPlain\";\n");
    // Passes true although the cache is off: the request by itself stores nothing, so the second
    // open builds another object.
    const auto first = factory.Open(folder + "/run1", true);
    const auto second = factory.Open(folder + "/run1", true);
    EXPECT_TRUE(first->IsOpen());
    EXPECT_TRUE(second->IsOpen());
    EXPECT_NE(first, second);
}

TEST_F(SetFactory, WithCacheOnePathGivesOneSetUntilItIsClosed)
{
    registerOpenTypes();
    factory.EnableCache(true);
    const QString folder = TestSupport::makeTempFolder();
    writeSetFile(folder + "/run1", "SetIdentifier = \"OpenPlain\";\n");
    const auto first = factory.Open(folder + "/run1.set", true);
    // The false argument means that a newly opened set is not stored. It does not bypass the
    // lookup, so a set that is already cached is still returned.
    EXPECT_EQ(factory.Open(folder + "/run1", false), first);
    EXPECT_EQ(factory.Open(folder + "//run1/", true), first);

    // Uncached opens do not replace the cached set.
    factory.RemoveFromCache(folder + "/run1");
    const auto uncached = factory.Open(folder + "/run1", false);
    // Comparing pointers is meaningful because the earlier set is still held here, so its address
    // cannot have been reused.
    EXPECT_NE(uncached, first);
    EXPECT_NE(factory.Open(folder + "/run1", false), uncached);

    // A cached set closed by someone else is opened anew and replaced.
    const auto cached = factory.Open(folder + "/run1", true);
    // The cache still holds this set, but Open treats a closed entry as missing and puts the newly
    // opened set in its place.
    cached->Close();
    const auto reopened = factory.Open(folder + "/run1", true);
    EXPECT_NE(reopened, cached);
    EXPECT_TRUE(reopened->IsOpen());
    EXPECT_EQ(factory.findInCache(folder + "/run1"), reopened);

    factory.EnableCache(false);
    // Switching the cache off makes its sets unreachable through the factory but does not close
    // them; callers who hold one can go on using it.
    EXPECT_NE(factory.findInCache(folder + "/run1"), reopened);
    EXPECT_TRUE(reopened->IsOpen());
}

TEST_F(SetFactory, ProjectFolderIsNeverCached)
{
    const QString folder = TestSupport::makeTempFolder();
    // There is a folder "proj" with a "proj.exp" beside it and no "proj.set".
    touch(folder + "/proj.exp");
    QDir().mkpath(folder + "/proj");
    factory.EnableCache(true);
    const auto set = factory.Open(folder + "/proj", true);
    EXPECT_FALSE(set->IsOpen());
    EXPECT_EQ(set->GetPath(), folder + "/proj");
    // The two null sets differ by path: Open's carries the folder's name, a cache miss carries an
    // empty one. The empty path therefore shows that Open's result was not stored.
    EXPECT_EQ(factory.findInCache(folder + "/proj")->GetPath(), QString());
}

TEST_F(SetFactory, AnOpenFunctionMayOpenFurtherSetsThroughTheFactory)
{
    registerOpenTypes();
    const QString folder = TestSupport::makeTempFolder();
    writeSetFile(folder + "/multi", "SetIdentifier = \"OpenNested\";\n");
    QDir().mkpath(folder + "/multi");
    writeSetFile(folder + "/multi/Cycle1", "SetIdentifier = \"OpenPlain\";\n");
    // Declared before the registration because the open function assigns to it through a
    // reference.
    std::shared_ptr<I_Set> inner;
    factory.registerIdentifier("OpenNested", creator("x"),
                               [&inner](const QString& path) -> std::unique_ptr<I_Set> {
                                   // Calls the factory again on a thread that is already inside
                                   // Open, so the lock held around open functions has to admit its
                                   // own holder a second time.
                                   inner = C_SetFactory::Instance().Open(path + "/Cycle1", true);
                                   return std::make_unique<MadeSet>(path, "OpenNested");
                               },
                               {});
    factory.EnableCache(true);
    auto opening = std::async(std::launch::async, [&] { return factory.Open(folder + "/multi", true); });
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto outer = opening.get();
    EXPECT_EQ(madeBy(outer), QStringLiteral("OpenNested"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(madeBy(inner), QStringLiteral("OpenPlain"));
    // Inner and outer set are cached as separate entries under their own paths, although one was
    // opened in the course of the other.
    EXPECT_EQ(factory.findInCache(folder + "/multi/Cycle1"), inner);
    EXPECT_EQ(factory.findInCache(folder + "/multi"), outer);

    // Dropping the folder drops what is inside it too, and closes both on request.
    factory.RemoveFromCacheAndClose(folder + "/multi");
    EXPECT_FALSE(outer->IsOpen());
    EXPECT_FALSE(inner->IsOpen());
}

TEST_F(SetFactory, CacheRemovalTakesTheFolderAndWhatIsInsideIt)
{
    factory.EnableCache(true);
    auto multi = std::make_shared<BareSet>("/data/multi");
    auto cycle = std::make_shared<BareSet>("/data/multi/Cycle1");
    // Shares the leading characters of "/data/multi" but is a neighbour, not a child. Matching by
    // plain prefix would wrongly remove it.
    auto other = std::make_shared<BareSet>("/data/multiX");
    for (const auto& set : {multi, cycle, other})
        factory.PushToCache(set);

    // The name is given with its suffix, yet it drops "/data/multi" and "/data/multi/Cycle1".
    factory.RemoveFromCache("/data/multi.set");
    EXPECT_NE(factory.findInCache("/data/multi"), multi);
    EXPECT_NE(factory.findInCache("/data/multi/Cycle1"), cycle);
    EXPECT_EQ(factory.findInCache("/data/multiX"), other);
    // Without closing.
    EXPECT_TRUE(multi->IsOpen());
    EXPECT_TRUE(cycle->IsOpen());

    // This overload takes the set itself in place of a path.
    factory.RemoveFromCache(*other);
    EXPECT_NE(factory.findInCache("/data/multiX"), other);
}

TEST_F(SetFactory, CacheFindsASetByFolderAndTitle)
{
    factory.EnableCache(true);
    // Stored under its full path and looked up by a relative one, which works because the lookup
    // resolves "relative/run1" against the current folder.
    auto set = std::make_shared<BareSet>(QDir::currentPath() + "/relative/run1");
    factory.PushToCache(set);
    EXPECT_EQ(factory.findInCache("relative/run1"), set);
    EXPECT_NE(factory.findInCache("relative/run2"), set);
    // Dereferencing a miss is fine since the lookup returns a closed set for it.
    EXPECT_FALSE(factory.findInCache("relative/run2")->IsOpen());
}

TEST_F(SetFactory, PushToCacheTakesOpenSetsWhileTheCacheIsOn)
{
    auto set = std::make_shared<BareSet>("/data/pushed");
    // Pushed while the cache is off, so nothing is kept; the same object is accepted further down
    // once the cache is on.
    factory.PushToCache(set);
    EXPECT_NE(factory.findInCache("/data/pushed"), set);
    factory.EnableCache(true);
    factory.PushToCache(std::shared_ptr<I_Set>());
    auto closed = std::make_shared<BareSet>("/data/pushed");
    closed->Close();
    // It has the same path as the open set pushed later, so a stored closed entry would be noticed
    // by the lookup that follows.
    factory.PushToCache(closed);
    EXPECT_NE(factory.findInCache("/data/pushed"), closed);
    factory.PushToCache(set);
    EXPECT_EQ(factory.findInCache("/data/pushed"), set);
    factory.ClearCache();
    EXPECT_NE(factory.findInCache("/data/pushed"), set);
    EXPECT_TRUE(set->IsOpen());
}

TEST_F(SetFactory, PersistentSetsComeFirstAndOutliveTheCache)
{
    registerOpenTypes();
    const QString folder = TestSupport::makeTempFolder();
    writeSetFile(folder + "/pinned", "SetIdentifier = \"OpenPlain\";\n");
    // A BareSet built by hand, whereas opening the file would give a MadeSet. Getting this object
    // back shows that the pinned entry was used and the file was not opened.
    auto pinned = std::make_shared<BareSet>(folder + "/pinned");
    factory.AddToPersistentCache(pinned);
    // Works with the cache off, and survives clearing it.
    factory.ClearCache();
    EXPECT_EQ(factory.Open(folder + "/pinned.set", false), pinned);

    // A closed pinned set shadows the cache: the path is opened anew every time.
    pinned->Close();
    factory.EnableCache(true);
    const auto first = factory.Open(folder + "/pinned", true);
    // The pinned entry is looked at before the cache. Being closed it cannot be returned, and it
    // also hides the set the previous call asked to store, so another one is made.
    const auto second = factory.Open(folder + "/pinned", true);
    EXPECT_TRUE(first->IsOpen());
    EXPECT_NE(first, second);

    // Removal by path takes only open sets; by pointer the first entry.
    factory.RemoveFromPersistantCache(folder + "/pinned");
    // The pinned set is closed at this point, so removal by path passes over it; the lookup still
    // returns it, closed as it is.
    EXPECT_EQ(factory.findInCache(folder + "/pinned"), pinned);
    factory.RemoveFromPersistantCache(pinned);
    EXPECT_NE(factory.findInCache(folder + "/pinned"), pinned);

    auto open = std::make_shared<BareSet>(folder + "/pinned");
    factory.AddToPersistentCache(open);
    // Pinned twice on purpose: removal by pointer would take one entry, while removeFromAnyCache
    // has to clear both for the lookup below to miss.
    factory.AddToPersistentCache(open);
    factory.removeFromAnyCache(folder + "/pinned");
    EXPECT_NE(factory.findInCache(folder + "/pinned"), open);
}

TEST_F(SetFactory, UpdateSetReloadsAnOpenCachedSet)
{
    factory.EnableCache(true);
    auto set = std::make_shared<BareSet>("/data/update");
    factory.PushToCache(set);
    SignalLog log;
    // For an open cached set this closes it, drops it from the cache and announces a removal
    // followed by a creation, so listeners let go of the old object before they load the new one.
    factory.UpdateSet("/data/update.set");
    EXPECT_FALSE(set->IsOpen());
    EXPECT_NE(factory.findInCache("/data/update"), set);
    // Nothing is cached any more, so this second call announces the creation alone. That makes
    // three log entries in all, each with the path as passed, suffix included.
    factory.UpdateSet("/data/update.set");
    EXPECT_EQ(log.entries, (std::vector<QString>{"SetRemoved /data/update.set", "SetCreated /data/update.set",
                                                 "SetCreated /data/update.set"}));
}

TEST_F(SetFactory, GenericOpenFunctionRunsAfterTheOpenFunction)
{
    std::vector<QString> calls;
    factory.registerIdentifier("OpenGeneric", creator("x"),
                               [&calls](const QString& path) -> std::unique_ptr<I_Set> {
                                   calls.push_back("open " + path);
                                   return std::make_unique<MadeSet>(path, "open");
                               },
                               {});
    // Has to follow registerIdentifier, because a generic open function can be attached to an
    // existing entry only. Both lambdas write to a local vector, which works as long as this
    // identifier is opened in no other test.
    factory.registerGenericOpenFunction("OpenGeneric", [&calls](const QString& path) -> std::unique_ptr<I_Set> {
        calls.push_back("generic " + path);
        return std::make_unique<MadeSet>(path, "generic");
    });
    const QString folder = TestSupport::makeTempFolder();
    writeSetFile(folder + "/run1", "SetIdentifier = \"OpenGeneric\";\n");
    // Both functions build a set, but the caller receives the one from the open function; the
    // generic result is not returned.
    EXPECT_EQ(madeBy(factory.Open(folder + "/run1.set", false)), QStringLiteral("open"));
    // Both functions get the prepared path without ".set", and the open function runs first.
    EXPECT_EQ(calls, (std::vector<QString>{"open " + folder + "/run1", "generic " + folder + "/run1"}));
}
} // namespace
