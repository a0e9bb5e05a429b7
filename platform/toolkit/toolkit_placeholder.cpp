// Placeholder until the screen toolkit lands.
