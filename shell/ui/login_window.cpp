/*
 * Builds the sign-in form, fills it from the stored credentials and carries a login from the form
 * to the main frame. The button, the Return key and the delayed automatic login all end in
 * perform_login, which locks the form, sends the requests off the UI thread and gets the answer
 * back in finish_login. The busy_ flag spans that whole stretch, so one login runs at a time.
 * Credentials the shop accepted are kept in accepted_ until on_exit decides what goes to the file.
 */
#include "shell/ui/login_window.hpp"

#include "shell/ui/async_task.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/core/app_state.hpp"
#include "shell/ui/async_task.hpp"
#include "shell/ui/browser.hpp"
#include "shell/ui/font_handler.hpp"
#include "shell/ui/main_app.hpp"
#include "shell/ui/main_frame.hpp"
#include "shell/ui/message_boxes.hpp"

namespace kestrin {
namespace {
const char* kGreen = "#2B3D2D";

// The palette colour is painted only because autoFillBackground is on; a plain child widget would
// otherwise show its parent through. Two halves side by side with no spacing or margins keep the
// window at least 1100 px wide.
QWidget* half(QWidget* parent, const char* color) {
  auto* w = new QWidget(parent);
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, QColor(color));
  w->setPalette(p);
  w->setMinimumWidth(550);
  return w;
}

// Labels are placed by coordinates, outside any layout, so nothing else would size them.
// adjustSize comes after the font and style are set, which lets a caller read the final width and
// height at once.
QLabel* label_at(QWidget* parent, const QString& text, const QFont& font, const char* color, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(color)));
  l->move(x, y);
  l->adjustSize();
  return l;
}

// `extra` adds declarations to the entry's one rule: Qt reads some of them (the password
// character) only from the first style sheet a fresh entry gets.
QLineEdit* entry_at(QWidget* parent, int x, int y, const QString& extra = {}) {
  auto* e = new QLineEdit(parent);
  e->setGeometry(x, y, 430, 40);
  e->setFont(QFont(QStringLiteral("Times New Roman"), 17));
  // `extra` lands inside the braces, so it has to be complete declarations, each closed by a
  // semicolon.
  e->setStyleSheet(QStringLiteral("QLineEdit { background: #FAF3E8; color: black; border: none; border-radius: 10px;"
                                  " padding: 0 8px;%1 }")
                       .arg(extra));
  return e;
}

// Returned already sized to its text, since draw_login_elements measures the boxes and shifts them
// when they run too wide.
QCheckBox* check_at(QWidget* parent, const QString& text, int x, int y) {
  auto* c = new QCheckBox(text, parent);
  c->setFont(QFont(QStringLiteral("Times New Roman"), 12));
  c->setStyleSheet(QStringLiteral(
      "QCheckBox { color: black; background: transparent; } QCheckBox::indicator { width: 18px; height: 18px;"
      " border: 2px solid #CA7900; border-radius: 4px; background: white; }"
      " QCheckBox::indicator:checked { background: #CA7900; }"));
  c->move(x, y);
  c->adjustSize();
  return c;
}

QPushButton* text_button_at(QWidget* parent, const QString& text, int x, int y) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(QFont(QStringLiteral("Times New Roman"), 12, QFont::Bold));
  b->setStyleSheet(QStringLiteral("QPushButton { color: #CA7900; background: transparent; border: none; }"));
  b->move(x, y);
  b->adjustSize();
  return b;
}
}  // namespace

// The order matters: the font family is read while the form is drawn, and the form's widgets must
// exist before stored values go into them. app_env().cipher_suite is dereferenced here, so it has
// to be set before this window is made.
LoginWindowApp::LoginWindowApp(MainApp* master) : QWidget(master), master_(master) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  // Lets the frame itself hold the keyboard focus, so that Return reaches keyPressEvent even when
  // no entry is active.
  setFocusPolicy(Qt::StrongFocus);

  font_handler().set_default_font();
  font_family_ = font_handler().default_font;
  store_ = std::make_unique<CredentialStore>(app_env().credentials_file(), *app_env().cipher_suite);

  draw_login_elements();

  // setChecked emits toggled but not clicked, so on_auto_login_check does not run here and both
  // ticks come back just as they were stored.
  if (auto stored = store_->load_credentials()) {
    id_entry_->setText(QString::fromStdString(stored->username));
    password_entry_->setText(QString::fromStdString(stored->password));
    remember_->setChecked(stored->remember);
    auto_login_->setChecked(stored->auto_login);
  }
  // Fires from the event loop, after the constructor has returned. With `this` as the context, the
  // call is dropped if the window is destroyed first.
  QTimer::singleShot(100, this, &LoginWindowApp::auto_login_check);
}

// Called once, by the constructor: a widget takes only one layout, and the entry, box and button
// pointers used by the other methods are set here.
void LoginWindowApp::draw_login_elements() {
  auto* grid = new QVBoxLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  // Title band.
  auto* band = new QHBoxLayout;
  band->setSpacing(0);
  auto* band_left = half(this, kGreen);
  band_left->setFixedHeight(150);
  // The version label is placed from the title's measured size. A title 120 wide and 48 high puts
  // it at x = 50 + 120 + 10 = 180 and y = 80 + 48 - 30 = 98.
  auto* title = label_at(band_left, QStringLiteral("Kestrin"), QFont(font_family_, 30, QFont::Bold), "white", 50, 80);
  label_at(band_left, QString::fromUtf8(currentappver), QFont(font_family_, 15), "white", 50 + title->width() + 10,
           80 + title->height() - 30);
  auto* band_right = half(this, "white");
  band_right->setFixedHeight(150);
  auto* logo = new QPushButton(band_right);
  logo->setFlat(true);
  logo->setCursor(Qt::PointingHandCursor);
  logo->setFixedSize(130, 130);
  logo->setIcon(QIcon(QPixmap(QString::fromStdString((app_env().images_dir() / "orvellelogo1.png").string()))));
  logo->setIconSize(QSize(100, 100));
  logo->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; }"
                     " QPushButton:hover { background: #DDA15C; border-radius: 10px; }"));
  connect(logo, &QPushButton::clicked, this, &LoginWindowApp::open_website);
  // The stretch pushes the logo to the right edge. Its 130 px and the 10 px margins above and
  // below fill the band's 150 px exactly.
  auto* logo_row = new QHBoxLayout(band_right);
  logo_row->addStretch(1);
  logo_row->addWidget(logo);
  logo_row->setContentsMargins(0, 10, 20, 10);
  band->addWidget(band_left, 1);
  band->addWidget(band_right, 1);
  grid->addLayout(band);

  // The decorative progress strip.
  auto* strip = new QProgressBar(this);
  strip->setFixedHeight(4);
  strip->setTextVisible(false);
  // An empty range puts the bar in Qt's busy mode, so it needs no value and is not tied to the
  // progress of a login.
  strip->setRange(0, 0);
  strip->setStyleSheet(
      QStringLiteral("QProgressBar { background: #2B3D2D; border: none; }"
                     " QProgressBar::chunk { background: #BF7503; }"));
  grid->addWidget(strip);

  // Body.
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  auto* left = half(this, kGreen);
  // Times New Roman where installed; the serif fallback runs wider, so sizes stay a little under.
  const QFont times28(QStringLiteral("Times New Roman"), 24);
  label_at(left, QStringLiteral("Introducing the\nUltimate Question Generator:"), times28, "white", 50, 100);
  auto* blurb = new QLabel(
      QStringLiteral(
          "With its sophisticated question formulation, versatile adaptability, and user-friendly interface, "
          "Kestrin stands as the epitome of streamlined question generation.\n\nThis cutting-edge tool is "
          "poised to elevate the quality and efficiency of creating questions for quizzes, assessments, and "
          "educational content."),
      left);
  blurb->setWordWrap(true);
  blurb->setFont(QFont(QStringLiteral("Times New Roman"), 14));
  blurb->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  blurb->setGeometry(50, 200, 450, 230);
  blurb->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The contact line sits at (340, 500) of the half, or on its bottom edge when the window is lower.
  auto* contact = label_at(left, QStringLiteral("Contact: ") + QString::fromStdString(app_env().settings.contact_email),
                           QFont(QStringLiteral("Times New Roman"), 14), "white", 0, 0);
  // This layout manages the contact line alone; the heading and the blurb were not added to it and
  // keep their fixed coordinates.
  auto* contact_column = new QVBoxLayout(left);
  contact_column->setContentsMargins(0, 0, 20, 8);
  contact_column->addStretch(1);
  contact_column->addWidget(contact, 0, Qt::AlignRight);
  // Children placed by coordinates add nothing to a layout's minimum, so the height has to be set
  // by hand.
  left->setMinimumHeight(400);

  auto* right = half(this, "white");
  label_at(right, QStringLiteral("login"), QFont(QStringLiteral("Times New Roman"), 24), "#CA7900", 56, 108);
  const QFont label_font(QStringLiteral("Times New Roman"), 13, QFont::Bold);
  label_at(right, QStringLiteral("ID:"), label_font, "black", 66, 152);
  id_entry_ = entry_at(right, 66, 177);
  label_at(right, QStringLiteral("PASSWORD:"), label_font, "black", 66, 221);
  // The password shows as "*" characters.
  password_entry_ = entry_at(right, 66, 246, QStringLiteral(" lineedit-password-character: 42;"));
  password_entry_->setEchoMode(QLineEdit::Password);
  remember_ = check_at(right, QStringLiteral("remember me"), 315, 290);
  auto_login_ = check_at(right, QStringLiteral("auto login"), 420, 290);
  // The fallback serif runs wider than the designed face: keep both boxes inside the entries' right edge.
  if (auto_login_->geometry().right() > 496) auto_login_->move(496 - auto_login_->width(), 290);
  // Runs after the auto login box has its final place, because this box is positioned from it with
  // a 12 px gap. If that box sits at x = 400 and this one is 110 wide, its right edge 424 + 12
  // passes 400 and it moves to 400 - 12 - 110 = 278.
  if (remember_->geometry().right() + 12 > auto_login_->x())
    remember_->move(auto_login_->x() - 12 - remember_->width(), 290);
  // Uses clicked, not toggled, so only the user's own click links the two boxes, not a setChecked
  // from code.
  connect(auto_login_, &QCheckBox::clicked, this, &LoginWindowApp::on_auto_login_check);

  login_button_ = new QPushButton(QStringLiteral("login"), right);
  login_button_->setGeometry(66, 340, 430, 50);
  login_button_->setCursor(Qt::PointingHandCursor);
  login_button_->setFont(QFont(QStringLiteral("Times New Roman"), 15, QFont::Bold));
  login_button_->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: #DDA15C; border: none; border-radius: 10px; }"
                     " QPushButton:hover { background: #CA7900; } QPushButton:disabled { background: #E8C9A0; }"));
  connect(login_button_, &QPushButton::clicked, this, &LoginWindowApp::실행_perform_login);
  auto* signup = text_button_at(right, QStringLiteral("Sign up"), 56, 398);
  connect(signup, &QPushButton::clicked, this, &LoginWindowApp::open_signup_website);
  auto* forgot = text_button_at(right, QStringLiteral("Forgot ID/Password?"), 370, 398);
  // A button 150 wide at x = 370 has its right edge at 519, past 506, so it moves left to 356.
  if (forgot->geometry().right() > 506) forgot->move(506 - forgot->width(), 398);
  connect(forgot, &QPushButton::clicked, this, &LoginWindowApp::open_forgot_website);

  body->addWidget(left, 1);
  body->addWidget(right, 1);
  // The body takes all the height left under the fixed title band and strip.
  grid->addLayout(body, 1);
}

// Return on the frame logs in; the entries pass Return on to the frame.
void LoginWindowApp::keyPressEvent(QKeyEvent* event) {
  // Qt reports the main key as Key_Return and the keypad one as Key_Enter, so both are tested. A
  // repeat during a running login stops at the busy_ check.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    실행_perform_login();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Works in both directions: ticking auto login ticks remember, and unticking it unticks remember,
// which makes on_exit delete the stored credentials. Changing remember alone leaves auto login as
// it is.
void LoginWindowApp::on_auto_login_check() { remember_->setChecked(auto_login_->isChecked()); }

// The form's own way in: it checks for empty fields, ID first, and shows one message at a time.
// Neither text is trimmed before it is passed on.
void LoginWindowApp::실행_perform_login() {
  if (busy_) return;
  const QString username = id_entry_->text();
  const QString password = password_entry_->text();
  if (username.isEmpty()) {
    show_error(this, QStringLiteral("Login Failed"), QStringLiteral("아이디를 입력하세요."));
    return;
  }
  if (password.isEmpty()) {
    show_error(this, QStringLiteral("Login Failed"), QStringLiteral("비밀번호를 입력하세요."));
    return;
  }
  perform_login(username, password, remember_->isChecked(), auto_login_->isChecked());
}

// The sign-up and forgot links and the logo are left out, so they stay usable while a login runs.
// The button's text doubles as the progress sign.
void LoginWindowApp::set_form_enabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{id_entry_, password_entry_, remember_, auto_login_, login_button_})
    w->setEnabled(enabled);
  login_button_->setText(enabled ? QStringLiteral("login") : QStringLiteral("login..."));
}

void LoginWindowApp::perform_login(const QString& username, const QString& password, bool remember, bool auto_login) {
  // Checked again because auto_login_check comes here directly; a login the user starts before its
  // timer fires makes the automatic one return here.
  if (busy_) return;
  busy_ = true;
  set_form_enabled(false);
  // Endpoints, texts and store are copied before the task starts and captured by value, so the
  // work off the UI thread touches neither the widgets nor this window's store_.
  const LoginEndpoints endpoints{app_env().settings.shop_base_url, app_env().settings.base_url};
  const std::string user = username.toStdString(), pass = password.toStdString();
  const CredentialStore store = *store_;
  // The requests run off the UI thread so the window keeps painting; the answer comes back here.
  run_then_callback(
      this,
      [endpoints, store, user, pass, remember, auto_login] {
        return perform_login_requests(endpoints, store, user, pass, remember, auto_login);
      },
      [this, username, password](LoginOutcome outcome) { finish_login(username, password, outcome); });
}

// Clears busy_ and unlocks the form before handling the outcome, so a slot on login_finished can
// start another login.
void LoginWindowApp::finish_login(const QString& username, const QString& password, const LoginOutcome& outcome) {
  busy_ = false;
  set_form_enabled(true);
  // The shop accepted these (a blocked user's too); only they may be stored at exit.
  if (outcome.status != LoginStatus::Failed)
    accepted_ = StoredCredentials{username.toStdString(), password.toStdString()};
  switch (outcome.status) {
    case LoginStatus::Failed:
      show_error(this, QStringLiteral("Login Failed"), QString::fromStdString(outcome.message));
      break;
    case LoginStatus::Blocked:
      // A blocked user's token is kept, but is_logged_in is not set and this frame stays in view.
      app_state().set_user_token(outcome.token);
      show_info(this, QStringLiteral("이용 불가 알림"), QString::fromStdString(outcome.message));
      break;
    case LoginStatus::Success: {
      // Token and flag are set before the main frame is refreshed and shown, so code run from
      // there finds the login already in place.
      app_state().set_user_token(outcome.token);
      app_state().is_logged_in = true;
      if (auto* frame = master_->main_frame()) {
        frame->set_username(username);
        // A workbook opened on the login screen enables Make Questions and Export Questions now.
        frame->update_run_button_state();
      }
      master_->show_frame(MainApp::Frame::Main);
      // Comes after the switch of frames, so the guide opens with the main frame in view, unless
      // it has been dismissed.
      if (!master_->basic_usage_dismissed()) master_->manual_window(master_->안내메시지);
      break;
    }
  }
  // Emitted last for each status, as a plain int that the receiver casts back to LoginStatus.
  emit login_finished(static_cast<int>(outcome.status));
}

// Reads the store again rather than the form, so text typed since the start has no effect. It also
// skips the empty-field checks, and passes remember as true because the credentials came from the
// store.
void LoginWindowApp::auto_login_check() {
  auto stored = store_->load_credentials();
  if (stored && stored->auto_login)
    perform_login(QString::fromStdString(stored->username), QString::fromStdString(stored->password), true,
                  stored->auto_login);
}

// Exit stores only credentials the shop accepted: those of this session's last accepted login, or
// those already stored. The ticks may still turn storing off; what the form shows after a refused
// login never reaches the file.
void LoginWindowApp::on_exit() {
  if (!remember_->isChecked()) {
    store_->delete_credentials();
    return;
  }
  // If A is stored and a login as B is refused, accepted_ is empty, so A is loaded and written
  // back with the present auto login tick. With nothing accepted and nothing stored, no file is
  // written.
  std::optional<StoredCredentials> keep = accepted_;
  if (!keep) keep = store_->load_credentials();
  if (keep) store_->save_credentials(keep->username, keep->password, true, auto_login_->isChecked());
}

// This and the two page links below add their own leading slash, so shop_base_url is expected to
// end without one.
void LoginWindowApp::open_website() { open_in_browser(QString::fromStdString(app_env().settings.shop_base_url + "/")); }
void LoginWindowApp::open_signup_website() {
  open_in_browser(QString::fromStdString(app_env().settings.shop_base_url + "/register/"));
}
void LoginWindowApp::open_forgot_website() {
  open_in_browser(QString::fromStdString(app_env().settings.shop_base_url + "/password-reset/"));
}

}  // namespace kestrin
