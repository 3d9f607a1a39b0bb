// Device enumeration and initialisation against a steered stand-in for OpenAL: long and empty
// device lists, no enumeration extension, fallback to the default device, failures part way.
#include "FakeOpenAL.h"
#include "SoundServer.h"
#include "StreamApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// For a count of 2 this yields "Device 0", a NUL, "Device 1", a NUL, then the closing NUL; for 0
// only the closing NUL is left.
std::string ListOf(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += "Device " + std::to_string(i);
        list.push_back('\0');
    }
    list.push_back('\0');
    return list;
}

class SoundServerDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resets every setting and counter before each test, so nothing an earlier test changed
        // carries over.
        g_Fake = FakeOpenAL();
        ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&server)), S_OK);
    }
    void TearDown() override
    {
        server->Release();
        // Release has to close whatever Initialize left open; the fake counts an open device only
        // when the open succeeds.
        EXPECT_EQ(g_Fake.openDevices, 0) << "every device opened is closed again";
        EXPECT_EQ(g_Fake.liveContexts, 0);
    }
    UINT Enumerate()
    {
        // Returns how many names EnumDevices wrote into a fresh list.
        IStrings *names = kavro::CreateStringList();
        EXPECT_EQ(server->EnumDevices(names), S_OK);
        UINT count = 0;
        names->GetCount(&count);
        names->Release();
        return count;
    }

    IKavroEngineSoundServer *server = nullptr;
};

} // namespace

TEST_F(SoundServerDeviceTest, DeviceListIsCutAtSixteenNames)
{
    const struct
    {
        int listed;
        UINT reported;
    } cases[] = {{1, 1}, {16, 16}, {17, 16}, {40, 16}, {0, 1}};   // an empty list reads as one empty name
    for (const auto &c : cases) {
        g_Fake.deviceList = ListOf(c.listed);
        // Each case builds its own server and releases it before the next case sets a new list.
        IKavroEngineSoundServer *fresh = nullptr;
        ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&fresh)), S_OK);
        IStrings *names = kavro::CreateStringList();
        fresh->EnumDevices(names);
        UINT count = 0;
        names->GetCount(&count);
        EXPECT_EQ(count, c.reported) << c.listed;
        names->Release();
        fresh->Release();
    }
}

TEST_F(SoundServerDeviceTest, WithoutEnumerationNothingIsListedAndNothingOpens)
{
    g_Fake.deviceList = ListOf(3);
    // Without the extension, EnumDevices lists nothing, Initialize gives E_FAIL, and alcOpenDevice
    // is never called.
    g_Fake.enumeration = false;
    EXPECT_EQ(Enumerate(), 0u);
    EXPECT_EQ(server->Initialize(0), E_FAIL);
    EXPECT_TRUE(g_Fake.opened.empty()) << "the default device is not tried";
}

TEST_F(SoundServerDeviceTest, NamedDeviceFallsBackToTheDefault)
{
    g_Fake.deviceList = ListOf(3);
    // Device 2 fails to open, so Initialize tries the null name next; opened then reads Device 2
    // followed by the empty string, and the default device still gets the full pool of 256
    // sources.
    g_Fake.failingNames = {"Device 2"};
    EXPECT_EQ(server->Initialize(2), S_OK);
    EXPECT_EQ(g_Fake.opened, (std::vector<std::string>{"Device 2", ""}));
    EXPECT_EQ(static_cast<CKavroEngineSoundServer *>(server)->SourceCount(), 256u);
}

TEST_F(SoundServerDeviceTest, FailuresPartWayAreClosedByShutdown)
{
    g_Fake.deviceList = ListOf(2);
    g_Fake.failingNames = {"Device 0"};
    g_Fake.defaultFails = true;
    // Both the named device and the default fail, so nothing stays open and Shutdown answers
    // E_ABORT, as it does when never initialized.
    EXPECT_EQ(server->Initialize(0), E_FAIL);
    EXPECT_EQ(g_Fake.openDevices, 0);
    EXPECT_EQ(server->Shutdown(), E_ABORT);

    // Device 1 now opens but no context can be made: Initialize fails yet keeps the device, and
    // only Shutdown closes it.
    g_Fake.contextFails = true;
    EXPECT_EQ(server->Initialize(1), E_FAIL);
    EXPECT_EQ(g_Fake.openDevices, 1) << "the device stays recorded";
    EXPECT_EQ(server->Shutdown(), S_OK);
    EXPECT_EQ(g_Fake.openDevices, 0);
}

TEST_F(SoundServerDeviceTest, SourcePoolTakesWhatOpenALGives)
{
    g_Fake.deviceList = ListOf(1);
    // alGenSources stops after ten names; the server keeps those ten instead of failing, and a
    // distance parameter still succeeds.
    g_Fake.sourceLimit = 10;
    EXPECT_EQ(server->Initialize(0), S_OK);
    EXPECT_EQ(static_cast<CKavroEngineSoundServer *>(server)->SourceCount(), 10u);
    float value = 2.0f;
    EXPECT_EQ(server->SetParameter(SOUNDSERVER_PARAM_MAX_DISTANCE, &value), S_OK);
    // A second Initialize closes the first device and context first.
    g_Fake.sourceLimit = 1 << 30;
    EXPECT_EQ(server->Initialize(0), S_OK);
    // One device and one context after the second Initialize show that the first pair was closed
    // before the new open.
    EXPECT_EQ(g_Fake.openDevices, 1);
    EXPECT_EQ(g_Fake.liveContexts, 1);
}

TEST_F(SoundServerDeviceTest, EmptyPoolRefusesDistanceParameters)
{
    g_Fake.deviceList = ListOf(1);
    // With no source made, Initialize still succeeds, but each of the three per-source parameters
    // fails both when set and when read.
    g_Fake.sourceLimit = 0;
    EXPECT_EQ(server->Initialize(0), S_OK);
    float value = 2.0f;
    for (int id : {SOUNDSERVER_PARAM_MAX_DISTANCE, SOUNDSERVER_PARAM_REFERENCE_DISTANCE, SOUNDSERVER_PARAM_ROLLOFF_FACTOR}) {
        EXPECT_EQ(server->SetParameter(id, &value), E_FAIL);
        EXPECT_EQ(server->GetParameter(id, &value), E_FAIL);
    }
}
