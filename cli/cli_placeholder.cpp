namespace quort61::cli {}
