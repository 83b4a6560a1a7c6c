#pragma once
// The Korean particle that fits after a word, by how the word's last sound is read: 로 after a vowel or a
// final ㄹ and 으로 after any other final consonant; 를/을, 가/이 and 는/은 after a vowel or a consonant.
// Hangul is read by its final consonant, digits as Korean numbers (1 일, 10 십), Latin letters as they are
// commonly spoken (an acronym by its letters' names); closing quotes and brackets are passed over. A word
// whose last sound cannot be told (a symbol, an emoji) gets both forms, as "을(를)".

#include <QString>

namespace KoreanParticle {

enum class Particle {
    ro,   // 로 / 으로
    reul, // 를 / 을
    ga,   // 가 / 이
    neun, // 는 / 은
};

// The particle alone.
QString after(const QString& word, Particle particle);
// The word followed by its particle: "회사 계정으로".
QString join(const QString& word, Particle particle);

} // namespace KoreanParticle
