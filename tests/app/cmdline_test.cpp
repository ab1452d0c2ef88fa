/*
 * Checks how a command line becomes a filled-in cmdline::Options or an error text. Most cases go
 * through the parse helper below, which returns the verdict, the options and the error together.
 * Two functions are called on their own: convertNumber on plain strings, and searchThreads on
 * options that parse has already accepted. The environment variable's text reaches searchThreads
 * as an argument, so no test here has to set the environment. The tests share no state and can run
 * in any order.
 */
#include "app/cmdline.h"

#include <gtest/gtest.h>

namespace {

struct Parsed {
  // What cmdline::parse returned; error is looked at when this is false, or printed when a parse
  // expected to pass fails.
  bool ok;
  cmdline::Options options;
  std::string error;
};

Parsed parse(std::vector<const char*> args) {
  // Argument 0 is the program's name, so the cases list only what follows it; an empty list still
  // gives a count of 1. No null pointer ends the array: the count alone marks its end.
  args.insert(args.begin(), "virelo");
  Parsed p;
  p.ok = cmdline::parse(static_cast<int>(args.size()), args.data(), p.options, p.error);
  return p;
}

// A slash starts an option only in forms such as /E, /n or /259: /etc/cust.dbf stays a path. After
// "--" even -n and /7 are plain arguments, and a lone "-" is a file name.
TEST(CommandLine, PositionalArgumentsAndOptionsAnywhere) {
  struct Case {
    std::vector<const char*> args;
    std::string file, search;
    bool exact, recordView;
    // Mode numbers in the order given. A $ marks hexadecimal, so --mode=$103 is 1*256 + 3 = 259,
    // the same mode as -259.
    std::vector<int> modes;
  } cases[] = {
      {{}, "", "", false, false, {}},
      {{"/etc/cust.dbf"}, "/etc/cust.dbf", "", false, false, {}},
      {{"cust.dbf", "smith"}, "cust.dbf", "smith", false, false, {}},
      {{"-n", "cust.dbf", "smith"}, "cust.dbf", "smith", false, true, {}},
      {{"cust.dbf", "-e", "smith"}, "cust.dbf", "smith", true, false, {}},
      {{"cust.dbf", "/E", "/n", "smith"}, "cust.dbf", "smith", true, true, {}},
      {{"-259", "-3", "a.dbf"}, "a.dbf", "", false, false, {259, 3}},
      {{"/259", "/7", "a.dbf"}, "a.dbf", "", false, false, {259, 7}},
      {{"--mode=$103", "--exact-case", "--record-view"}, "", "", true, true, {259}},
      {{"A:/EXPORT", "x"}, "A:/EXPORT", "x", false, false, {}},  // a path, not an option
      {{"--", "-n", "/7"}, "-n", "/7", false, false, {}},
      {{"data/*.dbf", "two words"}, "data/*.dbf", "two words", false, false, {}},
      {{"-", ""}, "-", "", false, false, {}},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.file, c.file);
    // Ties the flag to the name, so a case here can't pass an empty file name as a given one.
    EXPECT_EQ(p.options.haveFile, !c.file.empty());
    EXPECT_EQ(p.options.search, c.search);
    EXPECT_EQ(p.options.exactCase, c.exact);
    EXPECT_EQ(p.options.recordView, c.recordView);
    EXPECT_EQ(p.options.modes, c.modes);
  }
}

TEST(CommandLine, ValuesAndActions) {
  Parsed p = parse({"--codepage=850", "--printer=|lpr -P desk", "x.dbf"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.options.codepage, "850");
  EXPECT_EQ(p.options.printer, "|lpr -P desk");
  EXPECT_EQ(parse({}).options.printer, "|lp");
  // 0 stands for "not given"; it can't be typed, since --threads takes 1 to 16.
  EXPECT_EQ(parse({}).options.threads, 0);
  EXPECT_EQ(parse({"--threads=1", "x.dbf"}).options.threads, 1);
  EXPECT_EQ(parse({"--threads", "16", "--find", "a", "x.dbf"}).options.threads, 16);
  EXPECT_EQ(parse({"-h"}).options.action, cmdline::Action::help);
  EXPECT_EQ(parse({"x", "--help", "y"}).options.action, cmdline::Action::help);
  EXPECT_EQ(parse({"--version"}).options.action, cmdline::Action::version);

  EXPECT_FALSE(parse({"f.dbf"}).options.skipDeleted);
  EXPECT_TRUE(parse({"f.dbf", "--skip-deleted"}).options.skipDeleted);
  EXPECT_FALSE(parse({"f.dbf"}).options.storedBytes);
  EXPECT_TRUE(parse({"--find", "x", "--bytes", "f.dbf"}).options.storedBytes);

  // Options that need a value take it after "=" or from the next argument, and $10 is read as 16
  // here too.
  p = parse({"--find", "-x-", "--and=two", "--first", "3", "--last=$10", "-e", "--skip-deleted", "f.dbf"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.action, cmdline::Action::find);
  EXPECT_EQ(p.options.findText, "-x-");  // a value, not an option
  EXPECT_EQ(p.options.andText, "two");
  EXPECT_EQ(p.options.firstRecord, 3);
  EXPECT_EQ(p.options.lastRecord, 16);
  EXPECT_TRUE(p.options.exactCase);
  EXPECT_TRUE(p.options.skipDeleted);
  EXPECT_EQ(p.options.file, "f.dbf");
  EXPECT_EQ(parse({"--structure", "f.dbf"}).options.action, cmdline::Action::structure);
}

TEST(CommandLine, ErrorsNameTheirArgument) {
  struct Case {
    std::vector<const char*> args;
    // A fragment the message must contain: the offending argument, the option concerned or what is
    // missing. The rest of the wording is free to change.
    const char* inError;
  } cases[] = {
      {{"--bogus"}, "--bogus"},       {{"-x"}, "-x"},           {{"-7x"}, "-7x"},
      {{"a", "b", "c"}, "'c'"},       {{"--mode=abc"}, "abc"},  {{"--printer="}, "printer"},
      {{"--printer=|"}, "printer"},   {{"--find"}, "--find needs"},
      {{"--find", "x"}, "FILE"},      {{"--export=sqlite", "a"}, "-o OUT.db"},
      {{"--first", "2", "a"}, "--find"}, {{"--find", "x", "--last", "z", "a"}, "'z'"},
      {{"--structure"}, "FILE"},   {{"--printer=|  "}, "printer"},   {{"-99999999999"}, "-99999999999"},
      {{"--export=xml", "a"}, "'xml'"}, {{"--dialect=oracle"}, "'oracle'"}, {{"--table", "t", "a"}, "--table"},
      {{"-o", "x.csv", "a"}, "-o goes with"},
      {{"--threads=0"}, "'0' for --threads (1 to 16)"}, {{"--threads", "17"}, "'17'"}, {{"--threads=two"}, "'two'"},
      {{"--order", "cust", "--sort", "NAME", "a"}, "--order and --sort"},
      {{"--find", "", "--order", "cust", "--sort", "NAME", "a"}, "--order and --sort"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.args[0];
    EXPECT_NE(p.error.find(c.inError), std::string::npos) << p.error;
    // The message must stay on one line, without even a closing line break.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

// Leading spaces, one sign and then $ for hexadecimal are accepted, in that order: -$10 gives -16.
// A trailing space, a sign or $ without digits, and values outside 32 bits are refused.
TEST(CommandLine, NumbersConvertAsTheGotoLineDoes) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"10", true, 10},        {"  10", true, 10},    {"+7", true, 7},
      {"-5", true, -5},        {"$10", true, 16},     {"$ff", true, 255},
      {"-$10", true, -16},     {"0", true, 0},        {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},         {"2147483648", false, 0},
      {"", false, 0},          {"  ", false, 0},      {"12x", false, 0},
      {"abc", false, 0},       {"$", false, 0},       {"10 ", false, 0},
      {"+", false, 0},         {"$g", false, 0},      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(cmdline::convertNumber(c.text, v), c.ok) << '"' << c.text << '"';
    // After a refusal the content of v is left unchecked, so callers should not rely on it.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace

// --threads wins over VIRELO_THREADS; the variable counts only when the option is
// not given, and a bad one is an error only then.
TEST(CommandLine, ThreadCountFromTheOptionElseTheEnvironment) {
  struct Case {
    std::vector<const char*> args;
    const char* variable;
    // The verdict of searchThreads, not of parse: a bad variable must not make the parse itself
    // fail.
    bool ok;
    int threads;
  };
  const Case cases[] = {
      {{"x.dbf"}, nullptr, true, 0},        {{"x.dbf"}, "", true, 0},
      {{"x.dbf"}, "3", true, 3},            {{"--threads=2", "x.dbf"}, "9", true, 2},
      {{"--threads=2", "x.dbf"}, "0", true, 2}, {{"x.dbf"}, "0", false, 0},
      {{"x.dbf"}, "seven", false, 0},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_TRUE(p.ok);
    // Starts at a value no case expects, so a result of 0 proves that searchThreads wrote it.
    int threads = -1;
    std::string error;
    EXPECT_EQ(cmdline::searchThreads(p.options, c.variable, threads, error), c.ok)
        << (c.variable ? c.variable : "(unset)");
    if (c.ok) {
      EXPECT_EQ(threads, c.threads) << (c.variable ? c.variable : "(unset)");
    } else {
      EXPECT_NE(error.find("VIRELO_THREADS"), std::string::npos) << error;
    }
  }
}
