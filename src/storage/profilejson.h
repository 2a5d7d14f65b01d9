#pragma once

// Profile files as JSON people can read, diff, keep in version control and
// edit by hand (tesmarinctl export / import). The JSON holds everything the
// file holds, so a file exported and imported again comes back byte for byte:
//
//   {
//     "format": "tesmarin profile",
//     "version": 1,
//     "profiles": [                     the four record areas; 0-2 are the
//       {                               keyboard's profiles, 3 is carried along
//         "profile": 0,
//         "records": [                  the G-key records of both banks, and
//           {"key": "A", "kind": "key", "sends": "B"},      every other record
//           {"key": "G1 bank A", "gkeyCode": 769, "kind": "play macro", "macro": 7},
//           {"key": "F2", "kind": "text block", "text": "Hello"}
//         ]                             that is set; a record left out is all zero
//       }
//     ],
//     "macros": [
//       {"id": 7, "name": "Hi", "repeat": 2, "new": false,
//        "events": [{"key": "H", "action": "down", "delayMs": 15}]}
//     ]
//   }
//
// Keys are named by their English texts (a key without a name of its own by
// its KeyId as a number, a record without one by "index"), kinds by name.
// Bytes the program does not interpret appear only when they are not zero
// (or, for the header and the device block, not the standard values). The
// README describes every member.

#include "model/keycatalog.h"
#include "model/profileimage.h"

#include <string>
#include <string_view>

namespace tesmarin::storage {

// The largest JSON text profileFromJson reads.
inline constexpr std::size_t kMaxProfileJsonSize = 64 * 1024 * 1024;
// Texts of launch-program records are paths; text blocks are typed text.
inline constexpr std::size_t kMaxProgramPathLength = 259;
inline constexpr std::size_t kMaxTextBlockLength = 32767;

// The image as JSON, two-space indented, ending in a line break. `texts`
// looks up the English key texts (language file section TEXT). The image must
// have block 1.
std::string profileToJson(const model::ProfileImage& image, const model::TextLookup& texts);

// Reads JSON written by profileToJson (or edited by hand) into `image`. The
// text is outside input: every member is checked (unknown names and members,
// values outside their fields or ranges, more than 100 macros or 2000 events,
// texts too long) and on any error `image` is left untouched and `error` names
// the place as a JSON pointer ("/macros/0/events/3/key: unknown key "Foo"").
bool profileFromJson(std::string_view json, const model::TextLookup& texts, model::ProfileImage& image,
                     std::string& error);

} // namespace tesmarin::storage
