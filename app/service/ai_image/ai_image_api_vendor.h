// One service that answers AI image requests: built in, supplied by the
// backend, or added by the user.
#pragma once

#include <QHashFunctions>
#include <QString>

namespace zv {

class AiImageApiVendor {
 public:
  // `baseUrl` is kept exactly as given; comparisons use its normalised form.
  AiImageApiVendor(QString vendor, QString baseUrl, bool isOfficial, bool isCustom);

  // Display name.
  const QString& vendor() const { return vendor_; }
  const QString& baseUrl() const { return base_url_; }
  bool isOfficial() const { return is_official_; }
  // True for vendors the user added and for ones made up for a stored
  // connection; false for built-in and backend-supplied ones.
  bool isCustom() const { return is_custom_; }
  // Trimmed, without trailing "/".
  const QString& normalizedBaseUrl() const { return normalized_base_url_; }
  // The "add a custom vendor" entry at the end of a choice list.
  bool isNewCustomPlaceholder() const;
  // Relay service B, recognised by its label in the base URL.
  bool isRelayServiceB() const;
  // The host of the base URL ("" when it has none), shown beside names so
  // that a listed vendor cannot pass for another.
  QString host() const;

  // Vendors are the same service when their normalised base URLs match;
  // name and flags do not take part.
  friend bool operator==(const AiImageApiVendor& a, const AiImageApiVendor& b) {
    return a.normalized_base_url_ == b.normalized_base_url_;
  }

 private:
  QString vendor_;
  QString base_url_;
  bool is_official_;
  bool is_custom_;
  QString normalized_base_url_;
};

inline size_t qHash(const AiImageApiVendor& v, size_t seed = 0) noexcept { return qHash(v.normalizedBaseUrl(), seed); }

}  // namespace zv
