#pragma once
#include <QString>

#include <string>

namespace db {

// Bytes of a password or key, wiped when they go. Copies are deep, so wiping one never
// leaves another copy's bytes shared.
class Secret {
public:
    Secret() = default;
    explicit Secret(const QString& text);
    Secret(const char* data, size_t size);
    Secret(const Secret& other) : Secret(other.data(), other.size()) {}
    Secret& operator=(const Secret& other);
    ~Secret();

    const char* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    // Compared in time independent of where they differ.
    bool operator==(const Secret& other) const;

private:
    void wipe();
    std::string m_bytes;
};

// What opens a database file. A delivered key is the one every installation shares (the
// engine's older settings, 64,000 derivation rounds); a passphrase is the operator's own
// password, derived with PBKDF2 over the file's own salt in kPassphraseRounds rounds.
struct Key {
    enum class Format { Delivered, Passphrase };
    Format format = Format::Delivered;
    Secret secret;

    static Key delivered(const QString& text) { return {Format::Delivered, Secret(text)}; }
    static Key passphrase(const QString& text) { return {Format::Passphrase, Secret(text)}; }
    bool operator==(const Key& other) const { return format == other.format && secret == other.secret; }
};

// Rounds of the passphrase's key derivation: those of the engine's current format.
inline constexpr int kPassphraseRounds = 256000;

} // namespace db
