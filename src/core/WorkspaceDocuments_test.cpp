/*
 * Table-driven tests of the document readers: ids from a list document, the summed-up state of a
 * status document, and repository sets compared between two status documents. Every row prints its
 * JSON when it fails. The rows cover wrong types, duplicate members, documents that do not parse,
 * and extra text after a document.
 */
#include "core/WorkspaceDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace twdesktop {
namespace {

using Ids = std::vector<std::string>;

TEST(WorkspaceIds, ReadsTheStringIdsOfTheListInOrder) {
  struct TCase {
    std::string Json;
    Ids Expected;
  };
  // A second top-level document after the first makes the text fail to parse, so the last row
  // gives no ids at all. Duplicate "id" or "workspaces" members give the first value.
  const std::vector<TCase> Cases = {
      // an id, an object without one, a bare text and a repeat of the first id
      {R"({"workspaces":[{"id":"alpha"},{"name":"x"},"beta",{"id":"alpha"}]})", {"alpha", "alpha"}},
      {R"({"workspaces":[{"id":""},{"id":"b","name":"B"}]})", {"", "b"}},  // empty id kept
      {R"({"workspaces":[{"id":7},{"id":true},{"id":null},{"id":["a"]},{"id":"ok"}]})", {"ok"}},
      {R"({"workspaces":[{"id":"first","id":"second"}]})", {"first"}},
      {R"({"workspaces":[{"id":"a"}],"workspaces":[{"id":"b"}]})", {"a"}},
      {R"({"workspaces":[{"id":"new\nline \"q\" \u00e4"}]})", {"new\nline \"q\" \xC3\xA4"}},
      {R"({"workspaces":[{"id":"\udc00"}]})", {"\xEF\xBF\xBD"}},  // always valid UTF-8
      {R"({"workspaces":[]})", {}},
      {R"({"workspaces":{"id":"a"}})", {}},  // not an array
      {R"({"items":[{"id":"a"}]})", {}},
      {R"([{"id":"a"}])", {}},
      {R"({"workspaces":[{"id":"a"}])", {}},  // does not parse
      {"", {}},
      {R"({"workspaces":[{"id":"a"}]} {"workspaces":[]})", {}},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(WorkspaceIds(Case.Json), Case.Expected) << Case.Json;
  }
}

TEST(WorkspaceState, SumsUpTheNodes) {
  struct TCase {
    std::string Json;
    std::string Expected;
  };
  // In the row with one missing node and one node with an id, the second node clears AllMissing
  // and the first sets AnyDirty, so the result is "dirty". The 1e300 row shows that a huge number
  // elsewhere does not stop the read.
  const std::vector<TCase> Cases = {
      {R"({"nodes":[]})", ""},
      {R"({"nodes":[1,"core",null,[{}]]})", ""},  // no node objects
      {R"({"nodes":[{}]})", "clean"},
      {R"({"nodes":[{"missing":true}]})", "missing"},
      {R"({"nodes":[{"missing":true},{"id":"ui"}]})", "dirty"},
      {R"({"nodes":[{"missing":true,"dirty":true}]})", "missing"},
      {R"({"nodes":[{"dirty":true}]})", "dirty"},
      {R"({"nodes":[{"missing":true},{"missing":true}]})", "missing"},
      {R"({"nodes":[{"dirty":false,"missing":false},{"id":"b"}]})", "clean"},
      {R"({"nodes":[{"id":"a"},{"id":"b","dirty":true}]})", "dirty"},
      {R"({"nodes":["x",{"missing":true},7]})", "missing"},  // non-objects are skipped
      // only the Boolean true counts
      {R"({"nodes":[{"dirty":"true"},{"dirty":1},{"missing":"yes"}]})", "clean"},
      {R"({"nodes":[{"missing":1}]})", "clean"},
      {R"({"nodes":[{"dirty":false,"dirty":true}]})", "clean"},  // the first of duplicates
      {R"({"root":{"id":"vaz"}})", ""},                          // no "nodes"
      {R"({"nodes":{"a":{}}})", ""},
      {R"([{"nodes":[{}]}])", ""},
      {R"({"nodes":[{}])", ""},
      {"", ""},
      {R"({"size":1e300,"nodes":[{"dirty":true}]})", "dirty"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(WorkspaceState(Case.Json), Case.Expected) << Case.Json;
  }
}

// The same repositories in another order, or in other states, are the same workspace; another
// root or one repository more is not.
TEST(StatusRepositories, TellsWhetherTwoDocumentsShowTheSameRepositories) {
  // Start reads as root "app" with others "net" and "ui". The first row matches it despite another
  // order and another state. The third row has the same three ids but another root, and the rows
  // with one repository fewer or more differ in Others.
  const std::string Start =
      R"({"nodes":[{"id":"app","root":true},{"id":"net","dirty":true},{"id":"ui"}]})";
  struct TCase {
    std::string Json;
    bool Same;
  };
  const std::vector<TCase> Cases = {
      {R"({"nodes":[{"id":"ui","behind":2},{"id":"app","root":true},{"id":"net"}]})", true},
      {R"({"nodes":[{"id":"app"},{"id":"net"},{"id":"ui"}]})", false},  // no root
      {R"({"nodes":[{"id":"net","root":true},{"id":"app"},{"id":"ui"}]})", false},
      {R"({"nodes":[{"id":"app","root":true},{"id":"net"}]})", false},
      {R"({"nodes":[{"id":"app","root":true},{"id":"net"},{"id":"ui"},{"id":"db"}]})", false},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(StatusRepositories(Case.Json) == StatusRepositories(Start), Case.Same) << Case.Json;
  }
  // Nodes without a string id are skipped. "" and "{" do not parse. Both ways end in an empty set.
  for (const char* Nothing : {R"({"nodes":[]})", R"({"nodes":[{"name":"x"},{"id":7}]})", "", "{"}) {
    EXPECT_TRUE(StatusRepositories(Nothing).Empty()) << Nothing;
  }
}

}  // namespace
}  // namespace twdesktop
