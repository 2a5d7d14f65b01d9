// The name a Windows rule matches: the file name of the foreground
// process's executable, from the full path Windows gives.

#include "platform/foregroundhook.h"

#include <gtest/gtest.h>

using tesmarin::platform::executableFileName;

namespace {

TEST(ForegroundHook, TheExecutablesFileNameFromItsFullPath)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:\Games\Steam\steamapps\common\Game\game.exe)", "game.exe"},
        {R"(\\?\C:\Program Files\Editor\editor.exe)", "editor.exe"},
        {R"(\\server\share\tool.exe)", "tool.exe"},
        {"C:/Mixed/separators\\app.exe", "app.exe"},
        {"bare.exe", "bare.exe"},
        {R"(C:\ends\with\)", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(executableFileName(path), name) << path;
}

} // namespace
