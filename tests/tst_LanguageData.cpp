/*
 * Follows the interface texts from scrambled data to the list of translation languages: text is
 * unscrambled, one section is chosen by its language id, TLanguageSection answers for its keys,
 * and FillCatalogue makes records of code, name and flag from its LANG lines. Small made-up inputs
 * pin down the rules of each stage, and other cases run the whole route on the data built into the
 * program. The class has no members, but systemLanguageOrder changes the environment of the
 * process, and readAhead depends on the order in which readings are prepared and fetched.
 */
#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"
#include "languages/Pictures.h"
#include "util/Scramble.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <thread>

using namespace Qt::StringLiterals;

// Interface language data, the choice of a section and the language catalogue.
class TestLanguageData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void chooseSection_data();
    void chooseSection();
    void keyLookup();
    void menuLanguageCaption_data();
    void menuLanguageCaption();
    void translatorCredit();
    void langIdFromLocale_data();
    void langIdFromLocale();
    void systemLanguageOrder();

    void builtInData_data();
    void builtInData();
    void unknownLanguageGetsEnglish();
    void missingResource();
    void readAhead();

    void catalogueFill();
    void catalogueDamagedData();
    void sortLanguages_data();
    void sortLanguages();
    void flags_data();
    void flags();
};

void TestLanguageData::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << u"BTN_TRANS=Translate\r\n"_s;
    QTest::newRow("cjk and surrogates") << u"<简体中文 0804>\n😀"_s;
    // A zero unit must not end the text, and a unit that is no valid character must come through
    // unchanged.
    QTest::newRow("NUL and 0xFFFF") << (QString(QChar(0)) + QChar(0xFFFF) + QChar(0x5171));
}

void TestLanguageData::scrambleRoundTrip()
{
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text);
    QCOMPARE(scrambled.size(), text.size());
    QCOMPARE(UnscrambleText(scrambled), text);
    // The other direction: text that was never scrambled survives unscrambling and scrambling
    // again, so the two functions are exact inverses.
    QCOMPARE(ScrambleText(UnscrambleText(text)), text);
    // As the program keeps it: 16-bit units, low byte first.
    QByteArray stored;
    // The unit 0x5171, for example, is stored as the bytes 71 51.
    for (QChar unit : scrambled)
        stored.append(char(unit.unicode() & 0xff)).append(char(unit.unicode() >> 8));
    QCOMPARE(UnscrambleBytes(stored), text);
    QCOMPARE(UnscrambleBytes(QByteArray(stored).append('x')), text); // an odd last byte is no unit
    if (!text.isEmpty()) {
        // The first unit is XORed with the seed, each later one with the plain unit before it.
        QCOMPARE(scrambled[0].unicode(), char16_t(text[0].unicode() ^ LanguageDataSeed));
        // In the row "ascii" the text starts with B (0x42) and T (0x54), so the second scrambled
        // unit is 0x54 ^ 0x42 = 0x16. Because the plain unit is the key for the next one,
        // unscrambling has to go from front to back.
        if (text.size() > 1)
            QCOMPARE(scrambled[1].unicode(), char16_t(text[1].unicode() ^ text[0].unicode()));
    }
}

void TestLanguageData::chooseSection_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("expected");

    // Items 0 to 2 are the English section, whose blank line belongs to the result, and items 3 to
    // 5 the German one. A section ends at the next header or at the end of the list.
    const QStringList two {u"<English 0409>"_s, u"A=en"_s, u""_s, u"<Deutsch 0407>"_s, u"A=de"_s, u"B=de2"_s};
    QTest::newRow("second section") << two << u"0407"_s << QStringList {u"A=de"_s, u"B=de2"_s};
    QTest::newRow("first section, later one cut") << two << u"0409"_s << QStringList {u"A=en"_s, u""_s};
    QStringList reversed = two.mid(3) + two.mid(0, 3);
    QTest::newRow("order does not matter") << reversed << u"0407"_s << QStringList {u"A=de"_s, u"B=de2"_s};
    // Ids are compared with case, unlike the keys within a section, so callers have to pass
    // upper-case digits.
    QTest::newRow("lower-case header does not match")
        << QStringList {u"<zh 0c04>"_s, u"A=x"_s} << u"0C04"_s << QStringList();
    QTest::newRow("several ids in one header")
        << QStringList {u"<x 0404 0C04 1404>"_s, u"A=tw"_s} << u"0C04"_s << QStringList {u"A=tw"_s};
    QTest::newRow("lines before any header are skipped")
        << QStringList {u"A=stray"_s, u"<e 0409>"_s, u"A=en"_s} << u"0409"_s << QStringList {u"A=en"_s};
    QTest::newRow("no section") << two << u"0411"_s << QStringList();
}

void TestLanguageData::chooseSection()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, id);
    QFETCH(QStringList, expected);
    // The views own no text; they point into lines, which has to stay unchanged while they are in
    // use.
    const QList<QStringView> views(lines.begin(), lines.end());
    QCOMPARE(ChooseLanguageSection(views, id), expected);
}

void TestLanguageData::keyLookup()
{
    // Eight lines go in. Six remain: the blank one and ";comment" are dropped, while "NOKEY" stays
    // among the lines although it gives no value.
    const TLanguageSection section({u"BTN_TRANS=Go"_s, u"btn_trans=Second"_s, u""_s, u";comment"_s,
        u";BTN_SAVE=hidden"_s, u"BTN_SWAP= spaced =x "_s, u"EMPTY="_s, u"NOKEY"_s});
    QCOMPARE(section.Value(u"BTN_TRANS"_s), u"Go"_s); // the first one counts
    QCOMPARE(section.Value(u"Btn_Trans"_s), u"Go"_s); // keys without case
    QCOMPARE(section.Value(u"BTN_SWAP"_s), u" spaced =x "_s); // taken exactly
    QVERIFY(!section.Given(u"BTN_SAVE"_s)); // its key is ";BTN_SAVE"
    // A key with nothing after its equals sign counts as not given, just like a missing one.
    QVERIFY(!section.Given(u"EMPTY"_s));
    QVERIFY(!section.Given(u"NOKEY"_s));
    QCOMPARE(section.Lines().size(), 6); // the blank line and the pure comment are gone
    QVERIFY(section.Lines().contains(u";BTN_SAVE=hidden"_s));
}

void TestLanguageData::menuLanguageCaption_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("caption");
    // "(Language)" is added to whatever the value is, even to nothing; only a value that reads
    // "Language" once its outer blanks are gone stands alone.
    QTest::newRow("another word") << QStringList {u"MENU_LANG=Sprache"_s} << u"Sprache(Language)"_s;
    QTest::newRow("Language with blanks") << QStringList {u"MENU_LANG=  Language\t"_s} << u"Language"_s;
    QTest::newRow("not given") << QStringList() << u"(Language)"_s;
}

void TestLanguageData::menuLanguageCaption()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, caption);
    QCOMPARE(TLanguageSection(lines).MenuLanguageCaption(), caption);
}

void TestLanguageData::translatorCredit()
{
    // The author decides whether there is a credit; a language name alone gives an empty text.
    QCOMPARE(TLanguageSection({u"LangName=Deutsch"_s}).TranslatorCredit(), QString());
    QCOMPARE(TLanguageSection({u"Author=Anna"_s, u"LangName=Deutsch"_s}).TranslatorCredit(),
        u"Language File [Deutsch] is translated by: \rAnna"_s);
}

void TestLanguageData::langIdFromLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("langId");
    QTest::newRow("C") << u"C"_s << 0x0409;
    QTest::newRow("POSIX") << u"POSIX"_s << 0x0409;
    QTest::newRow("C.UTF-8") << u"C.UTF-8"_s << 0x0409;
    // Encoding and modifier play no part. A known pair of language and territory has its own id,
    // as de_AT with 0x0C07; otherwise the language's default counts, as for ru_UA, and an unknown
    // language ends at 0x0409.
    QTest::newRow("de_DE") << u"de_DE.UTF-8"_s << 0x0407;
    QTest::newRow("de_AT") << u"de_AT.UTF-8"_s << 0x0C07;
    QTest::newRow("en_GB with modifier") << u"en_GB.ISO-8859-15@euro"_s << 0x0809;
    QTest::newRow("zh_CN") << u"zh_CN.GB18030"_s << 0x0804;
    QTest::newRow("zh_TW") << u"zh_TW.UTF-8"_s << 0x0404;
    QTest::newRow("zh_HK") << u"zh_HK"_s << 0x0C04;
    QTest::newRow("pt_BR") << u"pt_BR"_s << 0x0416;
    QTest::newRow("pt_PT") << u"pt_PT"_s << 0x0816;
    QTest::newRow("es_MX") << u"es_MX"_s << 0x080A;
    QTest::newRow("fr_CA") << u"fr_CA"_s << 0x0C0C;
    QTest::newRow("ja_JP") << u"ja_JP.eucJP"_s << 0x0411;
    QTest::newRow("ru_UA: the language's default") << u"ru_UA"_s << 0x0419;
    QTest::newRow("unknown") << u"xx_YY"_s << 0x0409;
}

void TestLanguageData::langIdFromLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, langId);
    QCOMPARE(LangIdFromLocale(locale), quint16(langId));
    // The leading zero has to be kept, since 0x0409 must read "0409" to match a section header.
    QCOMPARE(LangIdText(quint16(langId)).size(), 4);
}

void TestLanguageData::systemLanguageOrder()
{
    // Set but empty counts as not set, so LC_MESSAGES decides here although LC_ALL exists.
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "fr_FR.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    QCOMPARE(LangIdText(SystemDefaultLangId()), u"040C"_s);
    qputenv("LC_ALL", "ja_JP.UTF-8");
    QCOMPARE(LangIdText(SystemDefaultLangId()), u"0411"_s);
    // Taking away the stronger variables lets LANG decide, and without it the answer is 0409. All
    // three are unset when the test ends, so later tests in this process can't count on the locale
    // it was started with.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    QCOMPARE(LangIdText(SystemDefaultLangId()), u"0407"_s);
    qunsetenv("LANG");
    QCOMPARE(LangIdText(SystemDefaultLangId()), u"0409"_s);
}

void TestLanguageData::builtInData_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("langName");
    QTest::addColumn<QString>("translate");

    QTest::newRow("en_US") << u"0409"_s << u"English"_s << u"Translate"_s;
    // Regional ids get the texts of their language: 0809 expects the same English as 0409.
    QTest::newRow("en_GB") << u"0809"_s << u"English"_s << u"Translate"_s;
    QTest::newRow("de_AT") << u"0C07"_s << u"Deutsch"_s << u"Übersetzen"_s;
    QTest::newRow("fr_CA") << u"0C0C"_s << u"Français"_s << u"Traduire"_s;
    QTest::newRow("es_ES") << u"0C0A"_s << u"Español"_s << u"Traducir"_s;
    QTest::newRow("es_AR") << u"2C0A"_s << u"Español"_s << u"Traducir"_s;
    QTest::newRow("it_CH") << u"0810"_s << u"Italiano"_s << u"Traduci"_s;
    QTest::newRow("pt_PT") << u"0816"_s << u"Português"_s << u"Traduzir"_s;
    QTest::newRow("ru_RU") << u"0419"_s << u"Русский"_s << u"Перевести"_s;
    QTest::newRow("ja_JP") << u"0411"_s << u"日本語"_s << u"翻訳"_s;
    QTest::newRow("zh_SG") << u"1004"_s << u"简体中文"_s << u"翻译"_s;
    QTest::newRow("zh_HK") << u"0C04"_s << u"繁體中文"_s << u"翻譯"_s;
}

// Every section of the built-in data is complete: all interface keys, the
// credit, and a catalogue whose every entry has a code with a flag.
void TestLanguageData::builtInData()
{
    QFETCH(QString, id);
    QFETCH(QString, langName);
    QFETCH(QString, translate);
    const auto lines = LoadLanguageData(id);
    // Has to come before the dereference below; a failed QVERIFY leaves the function.
    QVERIFY(lines.has_value());
    const TLanguageSection section(*lines);
    QCOMPARE(section.Value(u"LangName"_s), langName);
    QCOMPARE(section.Value(u"BTN_TRANS"_s), translate);

    static const char *keys[] = {"Author", "LangName", "BTN_TEXT", "BTN_EXCEL", "BTN_OPTION", "BTN_TRANS",
        "BTN_SAVE", "BTN_SWAP", "BTN_CLOSE", "BTN_MIN", "BTN_MAX", "CHK_WATCH", "CHK_COPY", "LBL_BOOK",
        "LBL_SHEET", "RB_COL", "RB_ROW", "CHK_CMT", "CHK_REPLACE", "CHK_BACKUP", "CHK_AUTORUN",
        "CHK_MINCLOSE", "CHK_TEXTMODE", "LBL_SHOW", "LBL_TRANS", "LBL_IE_BTN", "LBL_IE_MENU", "EDT_HOTKEY",
        "BTN_IE_ADD", "BTN_IE_DEL", "MENU_ABOUT", "MENU_TOP", "MENU_BLUE", "MENU_PINK", "MENU_ORANGE",
        "MENU_GREEN", "MENU_WEB", "MENU_EXIT", "MENU_MORE", "MENU_LANG", "MENU_OPEN", "MENU_SAVE",
        "MENU_PRINT", "MENU_REDO", "MENU_UNDO", "MENU_CUT", "MENU_COPY", "MENU_PASTE", "MENU_CLEAR",
        "MENU_SELALL", "MSG_HOTKEY", "MSG_WAIT", "MENU_IE_OPTION", "MENU_IE_TRANS", "LBL_ABOUT", "BTN_OK",
        "LangCount", "Sort"};
    // Given is false for an empty value too, so a key that is present without a text fails here,
    // and the message names it.
    for (const char *key : keys)
        QVERIFY2(section.Given(QString::fromLatin1(key)), key);
    QCOMPARE(section.Value(u"Sort"_s), u"1"_s);

    const QList<TLangRec> langs = FillCatalogue(section);
    QVERIFY(langs.size() >= 43);
    // FillCatalogue drops entries it can't use, so equal numbers show that none of the announced
    // ones is missing or malformed.
    QCOMPARE(langs.size(), section.Value(u"LangCount"_s).toInt());
    QCOMPARE(langs[0].Code, u"auto"_s);
    QCOMPARE(langs[1].Code, u"en"_s);
    QSet<QString> codes;
    for (const TLangRec &lang : langs) {
        QVERIFY2(!lang.Flag.isEmpty(), qPrintable(lang.Code));
        QVERIFY(!lang.Name.isEmpty());
        codes.insert(lang.Code);
    }
    // The set keeps each code once; a code listed twice would make it smaller than the list.
    QCOMPARE(codes.size(), langs.size());
    // The first two entries keep their places and sorting starts at index 2, so the first pair
    // compared is 2 and 3. Equal names are allowed.
    for (qsizetype i = 3; i < langs.size(); ++i)
        QVERIFY(!(langs[i].Name < langs[i - 1].Name));
}

// A system language that no section serves gets the English texts, so that
// the catalogue is never empty.
void TestLanguageData::unknownLanguageGetsEnglish()
{
    // ChooseLanguageSection alone gives an empty list for an id without a section; the English
    // texts are what LoadLanguageData gives instead.
    const auto lines = LoadLanguageData(u"0415"_s);
    QVERIFY(lines.has_value());
    QCOMPARE(TLanguageSection(*lines).Value(u"LangName"_s), u"English"_s);
}

void TestLanguageData::missingResource()
{
    // A file that can't be read gives no value at all, which callers can tell from an empty
    // section.
    QVERIFY(!LoadLanguageData(u"0409"_s, u":/lang/NoSuchData.bin"_s).has_value());

    // A data file of our own, as the packer writes it: UTF-16LE units, scrambled.
    QTemporaryDir dir;
    // The lines end in CR LF except for the last, so the expected lists also show that no CR is
    // left on a line and that an unfinished last line counts.
    const QString text = u"<A 0409>\r\nX=a\r\n<B 0407>\r\nX=b\r\nLast=b"_s;
    const QString scrambled = ScrambleText(text);
    QByteArray bytes(scrambled.size() * 2, '\0');
    // Unit i fills the bytes 2 * i and 2 * i + 1, low byte first whatever the byte order of the
    // machine.
    for (qsizetype i = 0; i < scrambled.size(); ++i)
        qToLittleEndian<quint16>(scrambled[i].unicode(), bytes.data() + 2 * i);
    QFile file(dir.filePath(u"Lang.bin"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes + "\x01"); // an odd trailing byte is ignored
    // Closing writes out what is still buffered, before the file is opened again by its name.
    file.close();
    QCOMPARE(*LoadLanguageData(u"0407"_s, file.fileName()), (QStringList {u"X=b"_s, u"Last=b"_s}));
    QCOMPARE(*LoadLanguageData(u"0409"_s, file.fileName()), QStringList {u"X=a"_s});
}

// The reading handed to another thread at start gives what reading on the
// spot gives; a job that never runs leaves the reading to the caller, and
// one for another language does not answer for this one.
void TestLanguageData::readAhead()
{
    const std::optional<QStringList> german = LoadLanguageData(u"0407"_s);
    const std::optional<QStringList> french = LoadLanguageData(u"040C"_s);
    // The two languages have to differ, or a reading handed to the wrong language would go
    // unnoticed below.
    QVERIFY(german && french && *german != *french);

    // join makes sure the job is done before its result is asked for.
    std::thread(LanguageDataAhead(u"0407"_s)).join();
    QCOMPARE(LoadLanguageData(u"0407"_s), german);
    // Taken once: the next reading is the caller's own, with the same result.
    QCOMPARE(LoadLanguageData(u"0407"_s), german);

    // The returned job is destroyed at the end of this statement, so the next call must not wait
    // for a result that can no longer come.
    LanguageDataAhead(u"0407"_s); // dropped unrun
    QCOMPARE(LoadLanguageData(u"0407"_s), german);

    const std::function<void()> job = LanguageDataAhead(u"0407"_s);
    // The German job exists but has not run when French is asked for; neither this reading nor the
    // later run may mix the two up.
    QCOMPARE(LoadLanguageData(u"040C"_s), french);
    std::thread(job).join();
    QCOMPARE(LoadLanguageData(u"0407"_s), german);
}

void TestLanguageData::catalogueFill()
{
    QStringList lines;
    for (int i = 0; i < 45; ++i)
        lines.append(u"LANG%1=c%1,Name, with comma %1"_s.arg(i));
    // No LangCount: 43 entries, LANG0 to LANG42.
    QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines));
    QCOMPARE(langs.size(), 43);
    QCOMPARE(langs[42].Code, u"c42"_s);
    // Only the first comma separates the code from the name; later ones belong to the name.
    QCOMPARE(langs[7].Name, u"Name, with comma 7"_s);

    lines.prepend(u"LangCount=3"_s);
    langs = FillCatalogue(TLanguageSection(lines));
    QCOMPARE(langs.size(), 3);
}

// Data that breaks the format gives a catalogue whose every entry can be
// translated with and whose positions match the pickers'.
void TestLanguageData::catalogueDamagedData()
{
    // Of the six announced entries LANG2 is missing, LANG3 has no comma and LANG4 no code. The
    // rest close up, so LANG5 lands at index 2.
    const QStringList lines {u"LangCount=6"_s, u"LANG0=auto,Detect"_s, u"LANG1=en,English"_s,
        /* LANG2 missing */ u"LANG3=no comma"_s, u"LANG4=,No code"_s, u"LANG5=xx,Unknown"_s};
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines));
    QCOMPARE(langs.size(), 3);
    QCOMPARE(langs[2].Code, u"xx"_s);
    QCOMPARE(langs[2].Flag, QString()); // no picture for it: shown without a flag

    // A count that is no number acts like a missing one: the default of 43 applies, and LANG42 is
    // just within it. A negative count gives an empty list even though LANG0 is there.
    QCOMPARE(FillCatalogue(TLanguageSection({u"LangCount=many"_s, u"LANG42=de,Deutsch"_s})).size(), 1);
    QCOMPARE(FillCatalogue(TLanguageSection({u"LangCount=-4"_s, u"LANG0=de,Deutsch"_s})).size(), 0);
    QCOMPARE(FillCatalogue(TLanguageSection()).size(), 0);
}

void TestLanguageData::sortLanguages_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    const QStringList five {u"Detect"_s, u"English"_s, u"Zulu"_s, u"Afrikaans"_s, u"Malay"_s};
    QTest::newRow("sorted from the third")
        << u"1"_s << five << QStringList {u"Detect"_s, u"English"_s, u"Afrikaans"_s, u"Malay"_s, u"Zulu"_s};
    QTest::newRow("Sort other than 1") << u"yes"_s << five << five;
    QTest::newRow("no Sort") << QString() << five << five;
    // Z and Y keep their places, being the first two; X and W are sorted into W, X.
    QTest::newRow("four: only the last two") << u"1"_s << QStringList {u"Z"_s, u"Y"_s, u"X"_s, u"W"_s}
                                             << QStringList {u"Z"_s, u"Y"_s, u"W"_s, u"X"_s};
    // Only one entry is left from the third place on, so there is nothing to swap it with.
    QTest::newRow("three: nothing moves")
        << u"1"_s << QStringList {u"Z"_s, u"Y"_s, u"X"_s} << QStringList {u"Z"_s, u"Y"_s, u"X"_s};
    // From the third name on, plain code units decide: "Ab" (A is 0x41) comes before "a" (0x61),
    // "a" before the longer "ab", and "é" (0xE9) after "z" (0x7A). A comparison by the rules of a
    // locale would order them differently.
    QTest::newRow("code units, prefix first")
        << u"1"_s << QStringList {u"a"_s, u"b"_s, u"ab"_s, u"Ab"_s, u"a"_s, u"é"_s, u"z"_s}
        << QStringList {u"a"_s, u"b"_s, u"Ab"_s, u"a"_s, u"ab"_s, u"z"_s, u"é"_s};
}

void TestLanguageData::sortLanguages()
{
    QFETCH(QString, sort);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QStringList lines {u"LangCount=%1"_s.arg(names.size())};
    // A null text leaves the Sort line out altogether, which is the row "no Sort".
    if (!sort.isNull())
        lines.append(u"Sort="_s + sort);
    // The number fills both places of %1 and the name then fills %2: the third of the five names
    // gives "LANG2=c2,Zulu".
    for (qsizetype i = 0; i < names.size(); ++i)
        lines.append(u"LANG%1=c%1,%2"_s.arg(i).arg(names[i]));
    QStringList sorted;
    for (const TLangRec &lang : FillCatalogue(TLanguageSection(lines)))
        sorted.append(lang.Name);
    QCOMPARE(sorted, expected);
}

void TestLanguageData::flags_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("flag");
    // The file name is the code in upper case without its hyphen, whatever the case of the code.
    QTest::newRow("zh-CN") << u"zh-CN"_s << u":/flags/ZHCN.png"_s;
    QTest::newRow("ZH-tw") << u"ZH-tw"_s << u":/flags/ZHTW.png"_s;
    QTest::newRow("auto") << u"auto"_s << u":/flags/AUTO.png"_s;
    QTest::newRow("de") << u"de"_s << u":/flags/DE.png"_s;
    QTest::newRow("unknown") << u"qq"_s << QString();
    // A code that reads like a path gets no flag, not some other picture.
    QTest::newRow("path-like") << u"../swap"_s << QString();
}

void TestLanguageData::flags()
{
    QFETCH(QString, code);
    QFETCH(QString, flag);
    QCOMPARE(LoadFlag(code), flag);
    if (flag.isEmpty())
        return;
    // A picture of 16 x 11 (or 10) pixels, packed with its pixels.
    const TPicture *picture = FindPicture(flag);
    // Stops the test before a null picture is read; the check of Pixels below does the same for
    // the bytes.
    QVERIFY(picture);
    QCOMPARE(picture->Width, 16);
    QVERIFY(picture->Height >= 10);
    QVERIFY(picture->Pixels);
    // Not all blank: the pixels made it through the packing.
    const uchar *pixels = picture->Pixels;
    // Each pixel takes 4 bytes, so a flag of 16 x 11 has 704 bytes to look through, and a single
    // one that is not zero is enough.
    QVERIFY(
        std::any_of(pixels, pixels + picture->Width * picture->Height * 4, [](uchar b) { return b != 0; }));
}

// Runs with a QCoreApplication only, so language data, catalogue and flag pictures have to be
// usable without a display.
QTEST_GUILESS_MAIN(TestLanguageData)
#include "tst_LanguageData.moc"
