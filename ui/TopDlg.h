#pragma once
// The header band of the main window: the current step's title and its
// explanation on white, the partner logos and the program's logo. A click
// on the header while the album editing page is current is passed to it.
#include <QImage>
#include <QWidget>
#include <vector>

class CTopDlg : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 68;

  explicit CTopDlg(QWidget* parent = nullptr);

  void SetTitle(const QString& title);
  void SetText(const QString& text);
  QString Title() const { return title_; }
  QString Text() const { return text_; }
  // Logos of the account's partners, drawn in a column (empty: none).
  void SetPartnerLogos(std::vector<QImage> logos);
  size_t PartnerLogoCount() const { return partners_.size(); }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_;
  QString text_;
  std::vector<QImage> partners_;
};
