// Messages that drive `fluxgrain play` from outside, by OSC or from a script of timed messages:
//
//   /fluxgrain/effect N|NAME      switch the effect (N from 1, as keys 1-8; NAME as its label)
//   /fluxgrain/param/NAME VALUE   set a parameter by its name (any case) or index (from 0)
//   /fluxgrain/param/INDEX VALUE  to VALUE, held within 0 to 1
//   /fluxgrain/preset N           recall preset N (1 to 8)
//   /fluxgrain/restart [1]        restart the instance (a 0, a button let go, does nothing)
//   /fluxgrain/freeze 0|1         freeze the input or let it run
//
// A message is turned into the same change of the show's controls as a key, so both go through
// one host; whatever does not fit (another address, a missing or wrong value) is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fluxgrain/live/controls.h"

namespace fluxgrain::tool {

struct RemoteValue {
  bool fIsText = false;
  double fNumber = 0;  // an OSC int, float or double
  std::string fText;   // an OSC string
};

struct RemoteMessage {
  std::string fAddress;
  std::vector<RemoteValue> fValues;
};

// What the host does for a message: the action, with the slot for kRecallPreset.
struct RemoteAction {
  Action fAction = Action::kNone;
  int fSlot = 0;
};

// Applies a message to the controls, given the running effect's parameter names and the labels
// of the effects to choose from; std::nullopt for a message to ignore (nothing changed).
std::optional<RemoteAction> applyRemote(Controls& controls, const RemoteMessage& message,
                                        const std::vector<std::string>& paramNames,
                                        const std::vector<std::string>& effectLabels);

// One line of a --script file: "FRAME ADDRESS [VALUE]", applied before frame FRAME (from 0).
struct ScriptedMessage {
  std::uint64_t fFrame = 0;
  RemoteMessage fMessage;
};

// A script's messages in the order they are applied; '#' starts a comment line. A VALUE that
// reads as a number is one, anything else is text. Fails with one line naming the file and the
// line of a fault.
std::vector<ScriptedMessage> parseScript(std::string_view text, const std::string& fileName);
std::vector<ScriptedMessage> readScript(const std::string& path);

}  // namespace fluxgrain::tool
