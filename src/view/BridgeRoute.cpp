/*
 * Maps one page message to the frame calls it asks for by comparing its action word against a
 * fixed list, in order. The first match decides, and a word matching nothing becomes a node
 * action.
 */
#include "view/BridgeRoute.h"

#include <string_view>

#include "core/TextRules.h"

namespace twdesktop {

std::vector<TActionCall> RouteBridgeMessage(const TBridgeMessage& AMessage) {
  const auto Is = [&](std::string_view AWord) {
    return SameTextIgnoringAsciiCase(AMessage.Action, AWord);
  };
  using enum EFrameAction;
  if (Is("ready")) {
    // Startup asks for three calls in this order: the workspace list, the start folder's status,
    // then the auto-refresh switch state. The node is ignored.
    return {{LoadWorkspaces, "", ""}, {RefreshStatus, "", ""}, {TellAutoRefresh, "", ""}};
  }
  if (Is("refresh-status")) return {{RefreshShown, "", ""}};
  if (Is("pull-all")) return {{PullWorkspace, "", ""}};
  if (Is("commit-all")) return {{CommitWorkspace, AMessage.Node, ""}};
  if (Is("diff-all")) return {{ShowDiff, "", ""}};
  if (Is("switch-workspace")) return {{SwitchWorkspace, AMessage.Node, ""}};
  if (Is("clone-workspace")) return {{CloneWorkspace, AMessage.Node, ""}};
  if (Is("login")) return {{DoLogin, AMessage.Node, ""}};
  if (Is("cancel")) return {{CancelOperation, AMessage.Node, ""}};
  if (Is("show-details")) return {{ShowDetails, "", ""}};
  if (Is("details-output")) return {{ShowDetailOutput, AMessage.Node, ""}};
  if (Is("set-auto-refresh")) return {{SetAutoRefresh, AMessage.Node, ""}};
  return {{RunNodeAction, AMessage.Action, AMessage.Node}};
}

}  // namespace twdesktop
