// Keeps the custom-parameters library non-empty while it has no other sources.
