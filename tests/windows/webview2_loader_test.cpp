/*
 * Tests WebView2Loader::load and executable_folder against a fresh temporary folder per test. Each
 * case puts one thing at the loader path: nothing, a file that is not a library, a system library
 * without the loader's entry points, or the real loader. It then checks that load either succeeds
 * or gives an error text naming the program and that path. The fixture makes the folder before
 * each test and removes it after, so cases never see one another's files.
 */
#include "platform/win32/webview2_loader.h"
#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace quarn::win32;

namespace {

// A fresh folder for one test, gone after it.
class LoaderFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's own name keeps each test's folder apart, and remove_all first clears anything
        // an earlier run left behind.
        m_folder = fs::temp_directory_path() / (std::string("webview2-loader-") + info->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal instead of throwing, so cleanup cannot
        // fail a test that passed.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path loader_path() const { return m_folder / "WebView2Loader.dll"; }

    fs::path m_folder;
};

TEST_F(LoaderFolder, NoLoaderBesideTheProgramSaysWhereItBelongs)
{
    auto loader = WebView2Loader::load(m_folder, "Corvana");
    ASSERT_FALSE(loader.ok());
    EXPECT_NE(loader.error().find(path_to_utf8(loader_path())), std::string::npos) << loader.error();
    EXPECT_NE(loader.error().find("install Corvana again"), std::string::npos) << loader.error();
}

TEST_F(LoaderFolder, AFileThatIsNoLibraryIsReportedWithTheSystemsReason)
{
    std::ofstream(loader_path()) << "not a library";
    auto loader = WebView2Loader::load(m_folder, "Corvana");
    ASSERT_FALSE(loader.ok());
    EXPECT_TRUE(loader.error().starts_with("Corvana cannot load ")) << loader.error();
    EXPECT_EQ(loader.error().find("system error"), std::string::npos) << loader.error();
}

TEST_F(LoaderFolder, ALibraryWithoutTheLoadersEntryPointsIsNotTaken)
{
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    // version.dll loads as a library but lacks the loader's exports, so load must fail with the
    // broken-loader message rather than a load failure.
    fs::copy_file(fs::path(system) / "version.dll", loader_path());
    auto loader = WebView2Loader::load(m_folder, "Corvana");
    ASSERT_FALSE(loader.ok());
    EXPECT_EQ(loader.error(), loader_broken_message("Corvana", loader_path()));
}

// The SDK's own loader: where no runtime is installed (wine) the answer is the
// message that tells the user to install one.
TEST_F(LoaderFolder, TheRealLoaderFindsTheRuntimeOrSaysToInstallIt)
{
    fs::copy_file(fs::path(QUARN_WEBVIEW2_LOADER), loader_path());
    auto loader = WebView2Loader::load(m_folder, "Corvana");
    if (loader.ok())
        EXPECT_FALSE(loader->runtime_version().empty());
    else
        EXPECT_EQ(loader.error(), runtime_missing_message("Corvana"));
}

TEST(WebView2Loader, TheExecutableFolderHoldsTheRunningProgram)
{
    auto folder = executable_folder();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_TRUE(fs::exists(*folder / "webview2_tests.exe"));
}

}
