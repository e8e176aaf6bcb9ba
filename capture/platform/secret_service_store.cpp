#include "platform/secret_service_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace platform {
namespace {

// Items are found by their service and account attributes alone, so that the
// same item is reachable from other Secret Service tools.
const SecretSchema* session_schema() {
  static const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

[[noreturn]] void fail_with(GError* error) {
  std::string message = error && error->message ? error->message : "The Secret Service failed.";
  if (error) g_error_free(error);
  throw SecretServiceError(message);
}

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

void SecretServiceStore::save(std::string_view bytes) {
  // Storing with the same attributes replaces the secret of the existing item
  // in one step, or creates the item when there is none.
  ValuePtr value(secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream"));
  GError* error = nullptr;
  gboolean stored = secret_password_store_binary_sync(
      session_schema(), SECRET_COLLECTION_DEFAULT, "HalcyraAI desktop session", value.get(), nullptr, &error, "service",
      service_.c_str(), "account", account_.c_str(), nullptr);
  if (!stored || error) fail_with(error);
}

std::optional<std::string> SecretServiceStore::load() {
  GError* error = nullptr;
  ValuePtr value(secret_password_lookup_binary_sync(session_schema(), nullptr, &error, "service", service_.c_str(),
                                                    "account", account_.c_str(), nullptr));
  if (error) fail_with(error);
  if (!value) return std::nullopt;
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  return std::string(data, length);
}

void SecretServiceStore::clear() {
  GError* error = nullptr;
  // FALSE without an error means there was nothing to delete.
  secret_password_clear_sync(session_schema(), nullptr, &error, "service", service_.c_str(), "account",
                             account_.c_str(), nullptr);
  if (error) fail_with(error);
}

}  // namespace platform
