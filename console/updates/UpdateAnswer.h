#pragma once

#include <QString>

#include <array>

// The update service's answer: an XML document whose root element's name is
// not checked. Below the root:
//   interval                                                  integer (default 7)
//   info                                                      integer; 1 or 2: do not evaluate
//   client/versions/<channel>                                 client version text ("18.2.5")
//   client/installationtype/standard/updatewebpage/<channel>  client update page
//   client/installationtype/standard/files/<channel>          client installer
//   vantryconsole/versions/<channel>                          console version text
//   vantryconsole/updatewebpage/<channel>                     console update page
//   vantryconsole/files/<channel>                             console installer (not downloaded)
// A missing element leaves its entry 0 or empty; a version text that does
// not convert gives 0.
struct UpdateAnswer {
    static constexpr int ChannelCount = 5;
    template <typename T>
    using PerChannel = std::array<T, ChannelCount>;

    int interval = 7;
    int info = 0;
    PerChannel<int> clientVersion{};
    PerChannel<int> consoleVersion{};
    PerChannel<QString> clientInstaller;
    PerChannel<QString> consoleInstaller;
    PerChannel<QString> clientPage;
    PerChannel<QString> consolePage;

    // The answer does not ask for an evaluation (info 1 or 2).
    bool noEvaluation() const { return info == 1 || info == 2; }

    // False (with the parser's message) for a text that is not well-formed XML.
    static bool parse(const QString &text, UpdateAnswer *answer, QString *error = nullptr);

    // Channel i (0..4): its element name in the answer ("newversion",
    // "majorupdate", "minorupdate", "experimentalupdate", "betaversion") and
    // the number of the text that names it (490..494).
    static QString channelElement(int channel);
    static int channelNameText(int channel) { return 490 + channel; }
    static constexpr int BetaChannel = 4;
};
