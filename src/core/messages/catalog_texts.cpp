// The embedded message catalogues, one JSON object per interface language.
// Each text uses CR LF line ends and four-space indentation; the no-break spaces of
// the French texts are written as \u00a0 escapes, which the JSON reader decodes.

#include "core/messages/catalog_texts.hpp"

#include <array>

namespace brevora {

namespace {

// Indexed by the numeric value of UiLanguage.
constexpr std::array<std::string_view, kUiLanguageCount> kCatalogTexts = {
    // English
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] unknown VCS tool key in command_whitelists: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] unknown VCS tool key in signatures: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] invalid {} config {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] no valid {} vcs_plugin config found; using previous defaults/overrides\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] invalid BREVORA_VCS_CONFIG: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"Loaded config: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"Failed to load config file {}: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"Loaded {} framework configs\",\r\n"
        "    \"core_framework_config_summary_failed\": \"Failed to load framework configs: {}, using empty config\"\r\n"
        "}\r\n",
    // ChineseSimplified
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] command_whitelists 中存在未知 VCS 工具键: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] signatures 中存在未知 VCS 工具键: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] {} 层配置 {} 无效: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] 未找到有效的 {} 层 vcs_plugin 配置；继续使用已有默认/覆盖\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] BREVORA_VCS_CONFIG 无效: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"已加载配置: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"加载配置文件 {} 失败: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"成功加载 {} 个框架配置\",\r\n"
        "    \"core_framework_config_summary_failed\": \"加载框架配置失败：{}，使用空配置\"\r\n"
        "}\r\n",
    // Arabic
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] مفتاح أداة VCS غير معروف في قوائم الأوامر_البيضاء: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] مفتاح أداة VCS غير معروف في التوقيعات: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] تكوين {} غير صالح {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] لم يتم العثور على تكوين {} vcs_plugin صالح؛ باستخدام الإعدادات الافتراضية/التجاوزات السابقة\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] BREVORA_VCS_CONFIG غير صالح: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"التكوين المحمل: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"فشل تحميل ملف التكوين {}: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"تم تحميل تكوينات إطار عمل {}\",\r\n"
        "    \"core_framework_config_summary_failed\": \"فشل تحميل تكوينات إطار العمل: {}، باستخدام تكوين فارغ\"\r\n"
        "}\r\n",
    // German
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] Unbekannter VCS-Toolschlüssel in command_whitelists: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] Unbekannter VCS-Tool-Schlüssel in Signaturen: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] ungültige {}-Konfiguration {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] keine gültige {} vcs_plugin-Konfiguration gefunden; Verwendung vorheriger Standardwerte/Überschreibungen\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] ungültig BREVORA_VCS_CONFIG: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"Geladene Konfiguration: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"Konfigurationsdatei {} konnte nicht geladen werden: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"{}-Framework-Konfigurationen geladen\",\r\n"
        "    \"core_framework_config_summary_failed\": \"Framework-Konfigurationen konnten nicht geladen werden: {}, mit leerer Konfiguration\"\r\n"
        "}\r\n",
    // Spanish
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] clave de herramienta VCS desconocida en command_whitelists: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] clave de herramienta VCS desconocida en firmas: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] configuración {} no válida {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] no se encontró ninguna configuración válida de {} vcs_plugin; usando valores predeterminados/anulaciones anteriores\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] BREVORA_VCS_CONFIG no válido: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"Configuración cargada: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"No se pudo cargar el archivo de configuración {}: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"Configuraciones del marco {} cargadas\",\r\n"
        "    \"core_framework_config_summary_failed\": \"No se pudieron cargar las configuraciones del marco: {}, usando una configuración vacía\"\r\n"
        "}\r\n",
    // French
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] Clé de l'outil VCS inconnue dans command_whitelists\\u00a0: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] Clé de l'outil VCS inconnue dans les signatures\\u00a0: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] configuration {} non valide {}\\u00a0: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] aucune configuration {} vcs_plugin valide trouvée\\u00a0; en utilisant les valeurs par défaut/remplacements précédents\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] BREVORA_VCS_CONFIG invalide\\u00a0: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"Configuration chargée\\u00a0: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"Échec du chargement du fichier de configuration {}\\u00a0: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"Configurations du framework {} chargées\",\r\n"
        "    \"core_framework_config_summary_failed\": \"Échec du chargement des configurations du framework\\u00a0: {}, en utilisant une configuration vide\"\r\n"
        "}\r\n",
    // Japanese
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] command_whitelists 内の不明な VCS ツール キー: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] 署名内の不明な VCS ツール キー: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] 無効な {} 構成 {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] 有効な {} vcs_plugin 構成が見つかりません。以前のデフォルト/オーバーライドを使用する\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] 無効な BREVORA_VCS_CONFIG: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"ロードされた構成: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"構成ファイル {} のロードに失敗しました: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"ロードされた {} フレームワーク構成\",\r\n"
        "    \"core_framework_config_summary_failed\": \"フレームワーク構成のロードに失敗しました: {}、空の構成を使用しています\"\r\n"
        "}\r\n",
    // Korean
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] command_whitelists의 알 수 없는 VCS 도구 키: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] 서명의 알 수 없는 VCS 도구 키: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] 잘못된 {} 구성 {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] 유효한 {} vcs_plugin 구성을 찾을 수 없습니다. 이전 기본값/재정의 사용\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] 잘못된 BREVORA_VCS_CONFIG: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"로드된 구성: {}({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"구성 파일 {}를 로드하지 못했습니다: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"{} 프레임워크 구성 로드됨\",\r\n"
        "    \"core_framework_config_summary_failed\": \"프레임워크 구성을 로드하지 못했습니다: {}, 빈 구성 사용\"\r\n"
        "}\r\n",
    // Russian
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] неизвестный ключ инструмента VCS в Command_whitelists: {}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] неизвестный ключ инструмента VCS в сигнатурах: {}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] неверная конфигурация {} {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] не найдена допустимая конфигурация {} vcs_plugin; использование предыдущих значений по умолчанию/переопределений\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] недействительный BREVORA_VCS_CONFIG: {}\",\r\n"
        "    \"core_framework_config_loaded\": \"Загруженный конфиг: {} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"Не удалось загрузить файл конфигурации {}: {}.\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"Загруженные конфигурации платформы {}\",\r\n"
        "    \"core_framework_config_summary_failed\": \"Не удалось загрузить конфигурации платформы: {}, используется пустая конфигурация.\"\r\n"
        "}\r\n",
    // ChineseTraditional
        "{\r\n"
        "    \"vcs_unknown_tool_whitelist\": \"[brevora:vcs] command_whitelists 中未知的 VCS 工具金鑰：{}\",\r\n"
        "    \"vcs_unknown_tool_signatures\": \"[brevora:vcs] 簽名中未知的 VCS 工具金鑰：{}\",\r\n"
        "    \"vcs_invalid_layer_config\": \"[brevora:vcs] 無效的 {} 設定 {}: {}\",\r\n"
        "    \"vcs_no_valid_layer_config\": \"[brevora:vcs] 找不到有效的 {} vcs_plugin 設定；使用先前的預設值/覆寫\",\r\n"
        "    \"vcs_invalid_env_config\": \"[brevora:vcs] 無效 BREVORA_VCS_CONFIG：{}\",\r\n"
        "    \"core_framework_config_loaded\": \"載入的配置：{} ({})\",\r\n"
        "    \"core_framework_config_load_failed\": \"無法載入設定檔 {}: {}\",\r\n"
        "    \"core_framework_config_summary_loaded\": \"已載入 {} 框架配置\",\r\n"
        "    \"core_framework_config_summary_failed\": \"無法載入框架配置：{}，使用空配置\"\r\n"
        "}\r\n",
};

}  // namespace

std::string_view catalog_text(UiLanguage language) {
    // The cast is needed because a scoped enum does not convert to an index by itself. French has
    // the value 5 and so selects the sixth entry; ChineseTraditional, 9, selects the last. The
    // index is not range-checked, although the enum's 8-bit type can hold values up to 255, so
    // anything from 10 upwards must be ruled out before the call. A new language needs its
    // enumerator, its text at the same position and a higher kUiLanguageCount together: the
    // compiler rejects too many texts, but a swapped pair compiles and returns the wrong language,
    // and a missing text leaves an empty view at the end.
    return kCatalogTexts[static_cast<std::size_t>(language)];
}

}  // namespace brevora
