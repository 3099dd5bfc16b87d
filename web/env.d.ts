declare const __MORLESK_API_URL__: string;
