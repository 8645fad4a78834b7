// The real vexmoor binary as assistive technologies see it: under a private
// X server and session bus, with the accessibility bus that at-spi2-core
// starts there, its tree read over D-Bus as a screen reader reads it.

#include "site_server/site_server.h"
#include "support/child_process.h"
#include "support/session_bus.h"
#include "support/site_fixture.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <map>
#include <memory>

namespace vexmoor {
namespace {

using site::Reply;
using testing::ChildProcess;
using namespace std::chrono_literals;

constexpr const char *kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char *kAccessible = "org.a11y.atspi.Accessible";
constexpr unsigned kLabelledBy = 2; // AT-SPI's RELATION_LABELLED_BY

// Service and path together address the object on the accessibility bus. Children fills only these
// two; the other fields stay empty until Describe is called on the node.
struct Node {
  QString service, path;
  QString name, role, keyBinding;
  // Holds one entry per target, so a relation with two targets gives two entries of the same type.
  std::vector<std::pair<unsigned, QString>> relations; // type, the other's path
};

// The test body starts the programs and sets m_a11y, then walks the tree: Tree takes nodes from
// Children and fills each with Describe, and every request goes through Call.
class AccessibilityProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_x->available() || !m_bus.available() || !std::filesystem::exists(kBusLauncher))
      GTEST_SKIP() << "needs Xvfb, dbus-daemon and at-spi2-core";
    m_site.SetHandler([](const site::Request &request) {
      testing::VideoRecord record;
      record.title = "video" + request.id;
      return Reply::Xml(record.Xml());
    });
    // A list of one video, written before the program starts and in the directory its binary is
    // put in, since the list is read from beside the executable.
    testing::WriteBytes(m_dir.File("zuvure.ini"), "1|");
  }

  // Blocks for up to 5 seconds. A failure comes back as an error message rather than an exception,
  // so callers look at the reply's type or arguments. m_a11y must be set first.
  QDBusMessage Call(const QString &service, const QString &path, const QString &interface,
                    const QString &method, const QList<QVariant> &args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return m_a11y->call(message, QDBus::Block, 5000);
  }
  QVariant Property(const Node &node, const QString &interface, const QString &name) {
    // Get wraps its value in a D-Bus variant, which has to be unwrapped before toString can read
    // it.
    const QDBusMessage reply =
        Call(node.service, node.path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
    return reply.arguments().isEmpty() ? QVariant()
                                       : reply.arguments().first().value<QDBusVariant>().variant();
  }
  std::vector<Node> Children(const Node &node) {
    std::vector<Node> children;
    const QDBusMessage reply = Call(node.service, node.path, kAccessible, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
      return children;
    // The const matters: QDBusArgument overloads beginStructure and endStructure, and the
    // non-const forms are for writing a message, not for reading one.
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      Node child;
      QDBusObjectPath path;
      list.beginStructure();
      list >> child.service >> path;
      list.endStructure();
      child.path = path.path();
      children.push_back(child);
    }
    list.endArray();
    return children;
  }
  void Describe(Node &node) {
    node.name = Property(node, kAccessible, "Name").toString();
    const QDBusMessage role = Call(node.service, node.path, kAccessible, "GetRoleName");
    node.role = role.arguments().value(0).toString();
    const QDBusMessage binding =
        Call(node.service, node.path, "org.a11y.atspi.Action", "GetKeyBinding", {0});
    // An error reply can carry its text as an argument, which must not be taken for a key binding.
    if (binding.type() == QDBusMessage::ReplyMessage)
      node.keyBinding = binding.arguments().value(0).toString();
    const QDBusMessage relations = Call(node.service, node.path, kAccessible, "GetRelationSet");
    if (relations.type() != QDBusMessage::ReplyMessage || relations.arguments().isEmpty())
      return;
    // An array of structures, each a relation type and an inner array of (service, path) targets.
    // Every begin needs its matching end, because atEnd speaks of the innermost container that is
    // open.
    const auto set = relations.arguments().first().value<QDBusArgument>();
    set.beginArray();
    while (!set.atEnd()) {
      unsigned type = 0;
      set.beginStructure();
      set >> type;
      set.beginArray();
      while (!set.atEnd()) {
        QString service;
        QDBusObjectPath path;
        set.beginStructure();
        set >> service >> path;
        set.endStructure();
        node.relations.emplace_back(type, path.path());
      }
      set.endArray();
      set.endStructure();
    }
    set.endArray();
  }
  /// Every node under the program's application, by path.
  std::map<QString, Node> Tree(const Node &application) {
    // A depth-first walk with a stack instead of recursion. The application node itself is only
    // the starting point and is not described here.
    std::map<QString, Node> nodes;
    std::vector<Node> waiting = Children(application);
    // The limit keeps the walk finite. Each node costs up to five blocking calls, four in Describe
    // and one in Children, so 400 nodes may mean 2000 calls.
    while (!waiting.empty() && nodes.size() < 400) {
      Node node = waiting.back();
      waiting.pop_back();
      // Checked when a node is taken off the stack, so one listed under two parents, or in a
      // cycle, is described once.
      if (nodes.count(node.path) != 0)
        continue;
      Describe(node);
      for (const Node &child : Children(node))
        waiting.push_back(child);
      nodes[node.path] = node;
    }
    return nodes;
  }

  // Members are destroyed in reverse order, so the X server and then the bus outlast the
  // connection and the site declared below them.
  std::unique_ptr<testing::XServer> m_x = std::make_unique<testing::XServer>();
  testing::SessionBus m_bus;
  testing::TempDir m_dir;
  site::SiteServer m_site;
  std::unique_ptr<QDBusConnection> m_a11y;
};

TEST_F(AccessibilityProgramTest, TheTreeNamesEveryControlAndTheLabelNamesTheEditBox) {
  const std::map<std::string, std::optional<std::string>> session = {
      {"DBUS_SESSION_BUS_ADDRESS", m_bus.address()}, {"DISPLAY", m_x->display()}};
  ChildProcess launcher({kBusLauncher, "--launch-immediately"}, session);
  auto env = session;
  env.insert({{"VEXMOOR_INTERFACE", "xml"},
              {"VEXMOOR_API_HOST", m_site.hostWithPort()},
              {"VEXMOOR_APP_KEY", testing::kTestAppKey},
              {"QT_QPA_PLATFORM", "xcb"},
              {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
              {"http_proxy", std::nullopt},
              {"all_proxy", std::nullopt}});
  const std::string binary = m_dir.File("vexmoor");
  testing::LinkOrCopy(VEXMOOR_BINARY, binary);
  ChildProcess program({binary}, env);
  ASSERT_FALSE(m_x->WaitForMainWindow().empty()) << program.OutputSoFar();

  // The connection names must differ: connectToBus given a name already in use returns the
  // existing connection, not one to the new address.
  const auto sessionBus = QDBusConnection::connectToBus(QString::fromStdString(m_bus.address()),
                                                        QStringLiteral("test-session"));
  ASSERT_TRUE(sessionBus.isConnected());
  QString address;
  // One clock serves all three waits. An address found after 12 seconds leaves 18 for finding the
  // application and filling the tree.
  QElapsedTimer clock;
  clock.start();
  while (address.isEmpty() && clock.elapsed() < 20000) {
    const QDBusMessage reply =
        sessionBus.call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                       "org.a11y.Bus", "GetAddress"),
                        QDBus::Block, 2000);
    address = reply.arguments().value(0).toString();
    if (address.isEmpty())
      QThread::msleep(50);
  }
  ASSERT_FALSE(address.isEmpty()) << "no accessibility bus";
  m_a11y = std::make_unique<QDBusConnection>(
      QDBusConnection::connectToBus(address, QStringLiteral("test-a11y")));
  ASSERT_TRUE(m_a11y->isConnected());

  // The registry lists the applications; the program's is named after it.
  Node application;
  Node root;
  root.service = "org.a11y.atspi.Registry";
  root.path = "/org/a11y/atspi/accessible/root";
  while (application.path.isEmpty() && clock.elapsed() < 30000) {
    // Taken by value because Describe fills in the name that is compared next.
    for (Node candidate : Children(root)) {
      Describe(candidate);
      if (candidate.name == "vexmoor")
        application = candidate;
    }
    if (application.path.isEmpty())
      QThread::msleep(100);
  }
  ASSERT_FALSE(application.path.isEmpty()) << "the program never joined the accessibility bus";

  std::map<QString, Node> tree;
  // The pointers lead into tree, so each new walk invalidates them and the map is rebuilt straight
  // after. Where nodes share a name, the one with the last path wins.
  std::map<QString, const Node *> byName;
  // The tree fills as the window's controls are shown.
  while (clock.elapsed() < 30000) {
    tree = Tree(application);
    byName.clear();
    for (const auto &[path, node] : tree)
      byName[node.name] = &node;
    // The delete button serves as the sign that the controls are there. At the deadline the loop
    // just ends, and the checks below say which name is missing.
    if (byName.count(QString::fromUtf8("删除")) != 0)
      break;
    QThread::msleep(100);
  }
  const struct {
    const char *name, *role, *key;
  } wanted[] = {{"AV号：", "label", ""},       {"AV号、BV号或视频链接", "text", ""},
                {"添加", "push button", "a"},  {"删除", "push button", "d"},
                {"视频列表", "table", ""},     {"关闭", "push button", ""},
                {"最大化", "push button", ""}, {"最小化", "push button", ""}};
  for (const auto &w : wanted) {
    const auto it = byName.find(QString::fromUtf8(w.name));
    ASSERT_NE(it, byName.end()) << w.name << " is not in the tree";
    EXPECT_EQ(it->second->role, QString::fromUtf8(w.role)) << w.name;
    // An empty key means the binding is not checked. For "a", "Alt+A" passes and "Ctrl+A" does
    // not.
    if (*w.key != 0) {
      EXPECT_TRUE(it->second->keyBinding.contains("Alt", Qt::CaseInsensitive) &&
                  it->second->keyBinding.endsWith(w.key, Qt::CaseInsensitive))
          << w.name << ": " << it->second->keyBinding.toStdString();
    }
  }
  // The ASSERT_NE above has to come first: operator[] on a missing name would insert a null
  // pointer, dereferenced here.
  const Node &edit = *byName[QString::fromUtf8("AV号、BV号或视频链接")];
  const QString label = byName[QString::fromUtf8("AV号：")]->path;
  bool labelled = false;
  for (const auto &[type, other] : edit.relations)
    labelled = labelled || (type == kLabelledBy && other == label);
  EXPECT_TRUE(labelled) << "the edit box is labelled by the label";

  // The program is ended while its buses and X server still run, and must exit with 0 instead of
  // dying from the signal. The launcher follows, its exit code unchecked.
  program.Kill(SIGTERM);
  const ChildProcess::Result result = program.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  launcher.Kill(SIGTERM);
  launcher.Wait(10s);
}

} // namespace
} // namespace vexmoor
