# The protocol tests check the engine's name feature, which carries the project version.
target_compile_definitions(test_protocol_e2e PRIVATE KESTRAVA_VERSION="${PROJECT_VERSION}")
