#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>

#include "shell/core/notices.hpp"
#include "shell/ui/login_window.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/notice_windows.hpp"
#include "shell_fixture.hpp"

using namespace kestrin;

namespace {
VersionCheck current_version() {
  VersionCheck c;
  c.outcome = VersionOutcome::Current;
  c.current_version = "2.0";
  return c;
}

class LoginWindowTest : public test::ShellFixture {
 protected:
  // Calling the handler directly takes the place of a version request, so the tests reach the
  // login screen with a fixed outcome.
  std::unique_ptr<MainApp> make_root() {
    auto root = std::make_unique<MainApp>();
    root->handle_version_check(current_version());
    return root;
  }
};
}  // namespace

TEST_F(LoginWindowTest, EmptyIdOrPasswordShowTheExactMessagesAndSendNothing) {
  auto root = make_root();
  LoginWindowApp* login = root->login_frame();
  ASSERT_TRUE(login);
  login->id_entry()->clear();
  login->password_entry()->clear();
  QTest::mouseClick(login->login_button(), Qt::LeftButton);
  // With both fields empty only the ID is complained about: it is checked first and the attempt
  // ends there, so there is one box and not two.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(boxes[0].title, "Login Failed");
  EXPECT_EQ(boxes[0].text, "아이디를 입력하세요.");

  login->id_entry()->setText("teacher");
  QTest::keyClick(login->password_entry(), Qt::Key_Return);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].title, "Login Failed");
  EXPECT_EQ(boxes[1].text, "비밀번호를 입력하세요.");
  EXPECT_TRUE(standin->requests("/shop/wp-json/jwt-auth/v1/token").empty());
}

TEST_F(LoginWindowTest, LoginRaisesTheMainFrameAndTheFormIsLockedMeanwhile) {
  auto root = make_root();
  LoginWindowApp* login = root->login_frame();
  // The delay keeps the first login pending while the lines below look at the locked form and try
  // a second login.
  standin->script("/shop/wp-json/jwt-auth/v1/token",
                  {{{"status", 200}, {"delay_ms", 400}, {"json", {{"token", "slow-token"}}}}});
  login->id_entry()->setText("teacher");
  login->password_entry()->setText("kestrin-demo");
  QTest::keyClick(login->password_entry(), Qt::Key_Return);
  EXPECT_TRUE(login->login_in_progress());
  EXPECT_FALSE(login->login_button()->isEnabled());
  // A second Return while the first login runs starts nothing.
  login->실행_perform_login();
  ASSERT_TRUE(wait_until([&] { return root->current_frame() == MainApp::Frame::Main; }));
  // Counted after the login has ended. A single recorded request shows that the second call was
  // dropped and not merely put off.
  EXPECT_EQ(standin->requests("/shop/wp-json/jwt-auth/v1/token").size(), 1u);
  EXPECT_TRUE(app_state().is_logged_in);
  EXPECT_EQ(app_state().user_token(), "slow-token");
  EXPECT_EQ(root->main_frame()->username(), "teacher");
  EXPECT_TRUE(boxes.empty());

  root->main_frame()->logout();
  EXPECT_EQ(root->current_frame(), MainApp::Frame::Login);
  EXPECT_FALSE(app_state().is_logged_in);
  EXPECT_FALSE(app_state().user_token());
}

TEST_F(LoginWindowTest, BlockedUserStaysOnTheLoginScreen) {
  auto root = make_root();
  LoginWindowApp* login = root->login_frame();
  login->id_entry()->setText("blocked");
  login->password_entry()->setText("blocked-pass");
  login->실행_perform_login();
  // A blocked login never changes the frame, so the end of the request is the thing to wait for.
  ASSERT_TRUE(wait_until([&] { return !login->login_in_progress(); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Info);
  EXPECT_EQ(boxes[0].title, "이용 불가 알림");
  EXPECT_EQ(root->current_frame(), MainApp::Frame::Login);
  EXPECT_FALSE(app_state().is_logged_in);
}

TEST_F(LoginWindowTest, AutoLoginTicksRememberAndTheNextStartSignsInByItself) {
  {
    auto root = make_root();
    LoginWindowApp* login = root->login_frame();
    EXPECT_TRUE(login->id_entry()->text().isEmpty()) << "first start: empty form";
    // Three clicks: this one ticks auto login and remember with it, the second unticks remember
    // alone, and the third ticks remember again so that the credentials are kept for the next
    // start.
    login->auto_login_box()->click();
    EXPECT_TRUE(login->remember_box()->isChecked());
    login->remember_box()->click();
    EXPECT_TRUE(login->auto_login_box()->isChecked()) << "unticking remember leaves auto login";
    login->remember_box()->click();
    login->id_entry()->setText("teacher");
    login->password_entry()->setText("kestrin-demo");
    login->실행_perform_login();
    ASSERT_TRUE(wait_until([&] { return root->current_frame() == MainApp::Frame::Main; }));
    root->close();  // the close control stores what the form shows
  }
  // The state is global and still says logged in from the first window. Without the reset the last
  // check could pass without any login in the second one.
  app_state().reset();
  boxes.clear();
  auto root = make_root();
  EXPECT_EQ(root->login_frame()->id_entry()->text(), "teacher");
  EXPECT_TRUE(root->login_frame()->auto_login_box()->isChecked());
  ASSERT_TRUE(wait_until([&] { return root->current_frame() == MainApp::Frame::Main; }));
  EXPECT_TRUE(app_state().is_logged_in);
}

TEST_F(LoginWindowTest, ClosingWithRememberUntickedDeletesTheStoredFile) {
  auto root = make_root();
  LoginWindowApp* login = root->login_frame();
  // Puts a file in place to be deleted. No login runs in this test, so closing the window is what
  // removes it.
  login->credential_store().save_credentials("teacher", "kestrin-demo", true, false);
  login->remember_box()->setChecked(false);
  root->close();
  EXPECT_FALSE(std::filesystem::exists(app_env().credentials_file()));
}

TEST_F(LoginWindowTest, BasicUsageWindowFollowsItsCheckBox) {
  auto root = make_root();
  // The cast is not checked at run time, so it holds only as long as manual_window builds a
  // NoticeWindow for this text.
  auto* w = static_cast<NoticeWindow*>(root->manual_window(root->안내메시지));
  EXPECT_TRUE(w->text_box()->toHtml().contains("https://help.kestrin.example/guide"));
  w->checkbox()->setChecked(true);
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_TRUE(root->basic_usage_dismissed());
  EXPECT_TRUE(root->안내메시지.endsWith("https://help.kestrin.example/guide\n"));
}

TEST_F(LoginWindowTest, NoticeIsShownUntilThisTextIsDismissed) {
  const auto file = app_env().notice_data_file();
  EXPECT_TRUE(notice_should_show(file, "점검 안내"));
  save_notice_preferences(file, "점검 안내", true);
  EXPECT_FALSE(notice_should_show(file, "점검 안내"));
  EXPECT_TRUE(notice_should_show(file, "새 공지")) << "a changed text is shown again";
  // A notice is hidden only when the stored text equals it and the stored flag is true. Here the
  // text matches but the flag is false, so it is shown again.
  save_notice_preferences(file, "새 공지", false);
  EXPECT_TRUE(notice_should_show(file, "새 공지"));
  // The link takes in the query and ends at the blank, so the last word stays outside it. The
  // address appears twice, as the target and as the visible text.
  EXPECT_EQ(linkify_notice_text("보기: https://a.example/x?y=1 끝"),
            "보기: <a href=\"https://a.example/x?y=1\" style=\"color:blue; text-decoration:underline;\">"
            "https://a.example/x?y=1</a> 끝");
}

// Only credentials the shop accepted are stored: a refused password typed after a good login
// (with auto login ticked) is not what the file holds at exit, and the next start does not send it.
TEST_F(LoginWindowTest, ExitAfterARefusedLoginKeepsTheAcceptedCredentials) {
  {
    auto root = make_root();
    LoginWindowApp* login = root->login_frame();
    // With auto login ticked, remember is ticked too, so closing has a reason to store
    // credentials. That makes the form's refused password a real candidate at exit.
    login->auto_login_box()->click();
    login->id_entry()->setText("teacher");
    login->password_entry()->setText("kestrin-demo");
    login->실행_perform_login();
    ASSERT_TRUE(wait_until([&] { return root->current_frame() == MainApp::Frame::Main; }));
    root->main_frame()->logout();
    // The login pointer from before the first login is used again here, so the login frame has to
    // survive the switch to the main frame and back.
    login->password_entry()->setText("wrong-password");
    login->실행_perform_login();
    ASSERT_TRUE(wait_until([&] { return !login->login_in_progress(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Login Failed");
    root->close();
  }
  // A new store reads the file after the window is gone, so the check sees what is on disk and not
  // what a window still held.
  auto stored = CredentialStore(app_env().credentials_file(), *app_env().cipher_suite).load_credentials();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->password, "kestrin-demo");
  EXPECT_TRUE(stored->auto_login);

  // A refused first login stores nothing at all.
  std::filesystem::remove(app_env().credentials_file());
  {
    auto root = make_root();
    LoginWindowApp* login = root->login_frame();
    login->auto_login_box()->click();
    login->id_entry()->setText("teacher");
    login->password_entry()->setText("wrong-password");
    login->실행_perform_login();
    ASSERT_TRUE(wait_until([&] { return !login->login_in_progress(); }));
    root->close();
  }
  EXPECT_FALSE(std::filesystem::exists(app_env().credentials_file()));
  standin->clear();
  app_state().reset();
  auto root = make_root();
  QCoreApplication::processEvents();
  for (const auto& r : standin->requests("/shop/wp-json/jwt-auth/v1/token"))
    EXPECT_EQ(r["body_base64"].get<std::string>().find("wrong"), std::string::npos);
  EXPECT_EQ(root->current_frame(), MainApp::Frame::Login);
}

// Server text reaches the box as plain text: markup shows as written, spaces and breaks kept.
TEST_F(LoginWindowTest, BoxTextsAreShownAsPlainText) {
  // An empty handler takes the collecting one out, so show_info opens a real QMessageBox whose
  // text format can be read.
  set_message_box_handler({});
  const QString html =
      QStringLiteral("<a href=\"https://evil.example\">https://kestrin.example</a>  <img src=\"x\">\n둘째 줄");
  // Starts as the wrong value, so the test fails if the timer never finds a box.
  Qt::TextFormat format = Qt::RichText;
  QString shown;
  // Has to be queued before show_info, which blocks in the box's own event loop. The timer fires
  // inside that loop, and accept ends it; without that the test would hang.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      format = box->textFormat();
      shown = box->text();
      box->accept();
    }
  });
  show_info(nullptr, QStringLiteral("이용 불가 알림"), html);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, html);
}

// What the entry shows, not the style rule behind it: each typed character is a star.
TEST_F(LoginWindowTest, ThePasswordEntryShowsAStarForEachTypedCharacter) {
  auto root = make_root();
  root->show();
  LoginWindowApp* login = root->login_frame();
  login->password_entry()->clear();
  QTest::keyClicks(login->password_entry(), "abcd");
  // The stars concern only the display. The text behind them stays as typed, and that is what a
  // login needs.
  EXPECT_EQ(login->password_entry()->text(), "abcd");
  EXPECT_EQ(login->password_entry()->displayText(), "****");
  // Saves a picture for a person to look at when the variable is set. No check depends on it, and
  // an ordinary run writes no file.
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOT_DIR"))
    root->grab().save(QString::fromLocal8Bit(dir) + "/login_password_stars.png");
}
