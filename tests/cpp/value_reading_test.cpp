// A secret's value read in the syntax around its name: where it ends, and which values and lines
// are no secret of their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/redaction/redaction_rules.hpp"
#include "core/redaction/value_reading.hpp"

namespace brevora {
namespace {

TEST(ValueReading, AValueEndsWhereItsSyntaxEndsIt) {
    struct Case {
        std::string text;
        std::string redacted;
    };
    const std::vector<Case> cases = {
        // Its own quotes, also escaped as a JSON string writes them, and past the bytes that end a
        // bare value.
        {R"({"msg":"run: export API_TOKEN=\"Hq3Z\" && deploy"})", R"({"msg":"run: export API_TOKEN=\"[SEC]\" && deploy"})"},
        {R"({"password": "Hq3Z,x}y"})", R"({"password": "[SEC]"})"},
        {R"(password="Hq\"3Z" next)", R"(password="[SEC]" next)"},
        // A URL query, a cookie or header parameter, a call's arguments, an end tag.
        {"GET /cb?token=Hq3Z&state=af0#top HTTP/1.1", "GET /cb?token=[SEC]&state=af0#top HTTP/1.1"},
        {"curl -d password=Hq3Z&remember=1", "curl -d password=[SEC]&remember=1"},
        {"password=Hq&3Z #1", "password=[SEC] #1"},
        {"Set-Cookie: session_token=Hq3Z; Path=/", "Set-Cookie: session_token=[SEC]; Path=/"},
        {"connect(host=db, password=Hq3Z)", "connect(host=db, password=[SEC])"},
        {"password=Hq3Z)", "password=[SEC]"},
        {"<td>password: Hq3Z</td><td>ok</td>", "<td>password: [SEC]</td><td>ok</td>"},
        // An escaped line end or tab in a quoted text, a bytes literal's included; a bare value keeps
        // its backslashes.
        {R"(b'\r\nX-Api-Key: Hq3Z\r\nAccept: */*')", R"(b'\r\nX-Api-Key: [SEC]\r\nAccept: */*')"},
        {R"(body='password=Hq3Z\nremember=1\n')", R"(body='password=[SEC]\nremember=1\n')"},
        {R"(password=C:\new\tmp)", R"(password=[SEC])"},
        // On the next line: quoted, or before end tags, alone; a setting, an option or a marker stays.
        {"password:\n  \"Hq3Z\",\n", "password:\n  \"[SEC]\",\n"},
        {"<m>Your API token:\nHq3Z</m></entry>\n", "<m>Your API token:\n[SEC]</m></entry>\n"},
        {"DB_PASSWORD=\nDB_NAME=app\n", "DB_PASSWORD=\nDB_NAME=app\n"},
        {"DB_PASSWORD=\nDB_NAME=\n", "DB_PASSWORD=\nDB_NAME=\n"},
        {"DB_PASSWORD=\nHq3Zt8Kw=\n", "DB_PASSWORD=\n[SEC]\n"},
        {"mysql --password\n--host=db\n", "mysql --password\n--host=db\n"},
        {"password:\n---\n", "password:\n---\n"},
        // JSON literals and places in source files are no values.
        {R"({"prompt_tokens":812,"password":null,"token":true,"max_tokens":1e3})",
         R"({"prompt_tokens":812,"password":null,"token":true,"max_tokens":1e3})"},
        {R"({"password":"812"})", R"({"password":"[SEC]"})"},
        {"src/tokenizer.rs:14:5 and TokenCache.java:41) and secrets.rb:12:in",
         "src/tokenizer.rs:14:5 and TokenCache.java:41) and secrets.rb:12:in"},
        {"src/token.c: In function 'f':", "src/token.c: In function 'f':"},
        {"password: 12ab", "password: [SEC]"},
        // Words for no value, labels and objects of a type are no values; a value that only looks
        // like one of them in part is.
        {"Access denied for user 'app'@'10.0.0.5' (using password: YES)",
         "Access denied for user 'app'@'10.0.0.5' (using password: YES)"},
        {"{'password': None, 'token': nil}", "{'password': None, 'token': nil}"},
        {"wtoken = AppWindowToken{9f4ef63 token=Token{a64f992 ActivityRecord{de9231d u0 t761}}}",
         "wtoken = AppWindowToken{9f4ef63 token=Token{a64f992 ActivityRecord{de9231d u0 t761}}}"},
        {"Token: Token { kind: ContainerToken, service: 10.0.0.5:28345 }",
         "Token: Token { kind: ContainerToken, service: 10.0.0.5:28345 }"},
        {"Bad activity token: android.os.BinderProxy@2bd79ce", "Bad activity token: android.os.BinderProxy@2bd79ce"},
        {"stream/token: com.apple.xpc.activity/4505: 132: stale", "stream/token: com.apple.xpc.activity/4505: 132: stale"},
        {"password: Yes2024", "password: [SEC]"},
        // Expressions of source code and durations are no values either.
        {"    tokens = text.split()\n    token = self.tokenizer.encode(prompt, max_tokens=1024)\n",
         "    tokens = text.split()\n    token = self.tokenizer.encode(prompt, max_tokens=1024)\n"},
        {"if password == confirm_password:\n    save(user)\n", "if password == confirm_password:\n    save(user)\n"},
        {"password=os.environ['DB_PASSWORD'] token: process.env.TOKEN, auth_token_ttl: 3600s",
         "password=os.environ['DB_PASSWORD'] token: process.env.TOKEN, auth_token_ttl: 3600s"},
        {"password=Hq3Z(x token=Hq.3Z api_key=Hq3Z.Zt8 secret=3600sx", "password=[SEC] token=[SEC] api_key=[SEC] secret=[SEC]"},
        {"token = self.token\n", "token = self.token\n"},
        // A value of words and dots that reads no setting is a secret, digits or not.
        {"password=Hunter.Two token: correct.horse.battery secret=env.Api_Key",
         "password=[SEC] token: [SEC] secret=[SEC]"},
        {"token=Hq3Z{x", "token=[SEC]"},
        {"token=HQ3Z{x y", "token=[SEC] y"},
        {"token=Hq3Z@1f2g", "token=[SEC]"},
        {"token=Hq3Z:x", "token=[SEC]"},
        // A "value" member or attribute beside its secret "name": after "=" to white space, after
        // ":" before a comment (a YAML plain value may hold blanks), quoted to its quote.
        {"- name: DB_PASSWORD\n  value: Hq3Z # rotated\n", "- name: DB_PASSWORD\n  value: [SEC] # rotated\n"},
        {"- value: Hq3Z\t# ops\n  name: API_TOKEN\n", "- value: [SEC]\t# ops\n  name: API_TOKEN\n"},
        {"- name: DB_PASSWORD\n  value: Hq 3Z\n", "- name: DB_PASSWORD\n  value: [SEC]\n"},
        {"name=password value=Hq3Z status=ok", "name=password value=[SEC] status=ok"},
        // Another name, also among the members of a brace that nothing closes, ends the pair.
        {"int f(void) {\n- name: DB_PASSWORD\n  value: Hq3Z\n- name: DB_HOST\n  value: db\n",
         "int f(void) {\n- name: DB_PASSWORD\n  value: [SEC]\n- name: DB_HOST\n  value: db\n"},
        {R"({"name":"password","value":"Hq3Z","name":"host","value":"db"})",
         R"({"name":"password","value":"[SEC]","name":"host","value":"db"})"},
        {"value=Hq3Z name=API_TOKEN rest=1", "value=[SEC] name=API_TOKEN rest=1"},
        // A "value" word of prose inside a brace nothing closes is no member.
        {"int f(void) {\n- name: DB_PASSWORD\nError: Invalid value: \"Shop.Web\": rejected\n",
         "int f(void) {\n- name: DB_PASSWORD\nError: Invalid value: \"Shop.Web\": rejected\n"},
        {"{ name = \"password\"; value = \"Hq3Z\" }", "{ name = \"password\"; value = \"[SEC]\" }"},
        {R"({"name":"password","value":"Hq 3Z","x":1})", R"({"name":"password","value":"[SEC]","x":1})"},
        // A .netrc entry of a login and a password line; an element of CDATA.
        {"login deploy\npassword Hq3Z\n", "login deploy\npassword [SEC]\n"},
        {"<password><![CDATA[Hq 3Z]]></password>", "<password><![CDATA[[SEC]]]></password>"},
    };
    const RedactionRules rules;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(redact_text(rules, c.text), c.redacted);
    }
}

TEST(ValueReading, LiteralsSettingsAndQuotedTextsAreToldByTheirBytes) {
    for (const char* literal : {"0", "-12", "3.25", "1e-7", "6.02E+23", "true", "false", "null"}) {
        EXPECT_TRUE(is_json_literal(literal)) << literal;
    }
    for (const char* value : {"012", "1.", "+1", "1e", "True", "nul", "12ab", ""}) EXPECT_FALSE(is_json_literal(value)) << value;
    for (const char* line : {"DB_NAME=app", "  export DB_HOST=db", "--host=db", "-v", "-p=1", "- item", "---",
                             "spring.datasource.url=", "API_URL="}) {
        EXPECT_TRUE(is_setting_of_its_own(line)) << line;
    }
    for (const char* line : {"Hq3Zt8Kw", "Hq3Zt8Kw==", "Hq3Zt8Kw=", "Hq3Zt8Kw=\\n\",", "Hq3Zt8Kw=</a>", "-dash-value", "\"DB=x\"",
                             "export", "host:"}) {
        EXPECT_FALSE(is_setting_of_its_own(line)) << line;
    }
    const std::string text = R"(a "b\"c" 'd' \"e\" "f)";
    const auto content = [&](std::size_t open) {
        const std::optional<QuotedText> quoted = quoted_text(text, open);
        return quoted ? text.substr(quoted->content.from, quoted->content.to - quoted->content.from) : "(none)";
    };
    EXPECT_EQ(content(text.find('"')), R"(b\"c)");
    EXPECT_EQ(content(text.find('\'')), "d");
    EXPECT_EQ(content(text.find(R"(\"e)")), "e");
    EXPECT_EQ(content(text.rfind('"')), "(none)");
}

}  // namespace
}  // namespace brevora
