/*
 * Checks how LightingOptions reads and stores the panel fold in its ini file. Each test gets its
 * own documents folder under the temporary directory, named after the test and removed before and
 * after it, and path() derives the option file's location from that folder through defaultPath.
 * write and read handle the file as raw bytes, so CRLF line endings are compared exactly.
 */
#include "lighting/lightingoptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace tesmarin::lighting;

namespace {

class LightingOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_documents = fs::temp_directory_path() / (std::string("tesmarin-light-") + info->name());
        fs::remove_all(m_documents);
    }
    void TearDown() override { fs::remove_all(m_documents); }

    fs::path path() const
    {
        return LightingOptions::defaultPath([this] { return m_documents; });
    }
    void write(const std::string& text)
    {
        fs::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << text;
    }
    std::string read() const
    {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_documents;
};

} // namespace

TEST_F(LightingOptionsTest, TheFileLivesInTheDocumentsFolder)
{
    EXPECT_EQ(path(), m_documents / "Tesmarin" / "rozu.ini");
    // A provider returning an empty documents path yields an empty file path, not a relative one.
    EXPECT_TRUE(LightingOptions::defaultPath([] { return fs::path(); }).empty());
}

TEST_F(LightingOptionsTest, OpenOnlyWhenTheValueReadsAsOne)
{
    // Section and key names match without regard to case; spaces around '=', a leading zero and a
    // trailing ';' comment still read as 1. 4294967297 reads closed, so the number is not cut to
    // 32 bits, which would leave 1.
    const std::pair<const char*, PanelFold> cases[] = {
        {"[KEYCOLOR]\r\nDengCheck=1\r\n", PanelFold::Open},
        {"[keycolor]\r\ndengcheck = 01\r\n", PanelFold::Open},
        {"[KEYCOLOR]\r\nDengCheck=1 ; open\r\n", PanelFold::Open},
        {"[KEYCOLOR]\r\nDengCheck=2\r\n", PanelFold::Closed},
        {"[KEYCOLOR]\r\nDengCheck=0\r\n", PanelFold::Closed},
        {"[KEYCOLOR]\r\nDengCheck=\r\n", PanelFold::Closed},
        {"[KEYCOLOR]\r\nDengCheck=yes\r\n", PanelFold::Closed},
        {"[KEYCOLOR]\r\nDengCheck=4294967297\r\n", PanelFold::Closed},
        {"[KEYCOLOR]\r\nOther=1\r\n", PanelFold::Closed},
        {"[OTHER]\r\nDengCheck=1\r\n", PanelFold::Closed},
    };
    for (const auto& [text, fold] : cases) {
        write(text);
        EXPECT_EQ(LightingOptions(path()).panelFold(), fold) << text;
    }
    fs::remove(path());
    // A missing file reads as closed.
    EXPECT_EQ(LightingOptions(path()).panelFold(), PanelFold::Closed); // no file
}

TEST_F(LightingOptionsTest, StoringTheFoldCreatesTheFileAndKeepsOtherLines)
{
    LightingOptions options(path());
    ASSERT_TRUE(options.setPanelFold(PanelFold::Open));
    EXPECT_EQ(options.panelFold(), PanelFold::Open);
    EXPECT_NE(read().find("DengCheck=1"), std::string::npos);

    // A later store changes only the DengCheck value, keeping the comment line, the other key and
    // the CRLF endings.
    write("; kept\r\n[KEYCOLOR]\r\nDengCheck=1\r\nColour=7\r\n");
    ASSERT_TRUE(options.setPanelFold(PanelFold::Closed));
    EXPECT_EQ(read(), "; kept\r\n[KEYCOLOR]\r\nDengCheck=0\r\nColour=7\r\n");
}

TEST_F(LightingOptionsTest, NoDocumentsFolderStoresNothing)
{
    // With an empty path, storing fails and the fold reads as closed.
    LightingOptions options{fs::path()};
    EXPECT_FALSE(options.setPanelFold(PanelFold::Open));
    EXPECT_EQ(options.panelFold(), PanelFold::Closed);
}
