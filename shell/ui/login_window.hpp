#pragma once
// The login frame: the web-shop sign-in form over the main frame, remembered credentials and the
// automatic login at start. It also owns what the root window's close control stores.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "shell/core/login_service.hpp"

namespace kestrin {

class MainApp;

class LoginWindowApp : public QWidget {
  Q_OBJECT
 public:
  explicit LoginWindowApp(MainApp* master);

  void draw_login_elements();
  void 실행_perform_login();
  // Starts the login; the form stays disabled until the answer has been handled.
  void perform_login(const QString& username, const QString& password, bool remember, bool auto_login = false);
  void on_auto_login_check();
  void auto_login_check();
  void on_exit();
  void open_website();
  void open_signup_website();
  void open_forgot_website();

  QLineEdit* id_entry() const { return id_entry_; }
  QLineEdit* password_entry() const { return password_entry_; }
  QCheckBox* remember_box() const { return remember_; }
  QCheckBox* auto_login_box() const { return auto_login_; }
  QPushButton* login_button() const { return login_button_; }
  bool login_in_progress() const { return busy_; }
  const CredentialStore& credential_store() const { return *store_; }

 signals:
  void login_finished(int status);  // LoginStatus, after the outcome was shown

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void finish_login(const QString& username, const QString& password, const LoginOutcome& outcome);
  void set_form_enabled(bool enabled);

  MainApp* master_;
  QString font_family_;
  std::unique_ptr<CredentialStore> store_;
  std::optional<StoredCredentials> accepted_;  // the last login the shop accepted
  QLineEdit* id_entry_ = nullptr;
  QLineEdit* password_entry_ = nullptr;
  QCheckBox* remember_ = nullptr;
  QCheckBox* auto_login_ = nullptr;
  QPushButton* login_button_ = nullptr;
  bool busy_ = false;
};

}  // namespace kestrin
