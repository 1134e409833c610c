#include "shell/ui/main_frame.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include "shell/core/app_state.hpp"
#include "shell/ui/font_handler.hpp"
#include "shell/ui/main_app.hpp"

namespace kestrin {

MainFrame::MainFrame(MainApp* root) : QWidget(root), root_(root) {
  auto* layout = new QVBoxLayout(this);
  welcome_ = new QLabel(this);
  welcome_->setFont(QFont(font_handler().default_font, 16));
  layout->addWidget(welcome_);
  auto* logout_button = new QPushButton(QStringLiteral("logout"), this);
  connect(logout_button, &QPushButton::clicked, this, &MainFrame::logout);
  layout->addWidget(logout_button);
  layout->addStretch(1);
}

void MainFrame::set_username(const QString& username) {
  username_ = username;
  welcome_->setText(username + QStringLiteral(" 님, 환영합니다."));
}

void MainFrame::logout() {
  app_state().set_user_token(std::nullopt);
  app_state().is_logged_in = false;
  root_->show_frame(MainApp::Frame::Login);
}

void MainFrame::on_program_exit() {}

}  // namespace kestrin
